#pragma once
// What the test add-in offers, for the tests that load it. The add-in reads its variables
// from the environment when it needs them, so a test can change them between commands.

#include "ota/uOpenTools.h"

namespace testaddin {

/// File to which the add-in appends one line per event: "init", "execute", "terminate
/// mainform=yes|no", "binding destroyed", "unload mainform=yes|no".
constexpr const char* LogVariable = "TESSALY_TEST_ADDIN_LOG";
/// "error" makes the command raise an error with ErrorMessage, "abort" the silent abort.
constexpr const char* FaultVariable = "TESSALY_TEST_ADDIN_FAULT";
constexpr const char* ErrorMessage = "Test add-in: the command failed";
/// A file the add-in opens at its initialisation and changes through an undoable writer, leaving
/// it unsaved (EditText at its start).
constexpr const char* EditVariable = "TESSALY_TEST_ADDIN_EDIT";
constexpr const char* EditText = "{ unsaved }";

/// The action and its menu item (placed after FileClosedFilesItem, else at the end of File).
constexpr const char* ActionName = "TestAddinCommand";
constexpr const char* Caption = "&Test Add-in Command";
/// Bound to the menu item by name; enabled while some module is current.
constexpr ota::TShortCut ShortCut = ota::scCtrl | ota::scShift | 'K';
/// Each run of the command adds this tool message (prefix "Test Add-in").
constexpr const char* MessagePrefix = "Test Add-in";
constexpr const char* MessageText = "Command ran";

} // namespace testaddin
