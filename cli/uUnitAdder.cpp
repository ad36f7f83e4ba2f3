/*
 * Adds a unit to a uses clause by running the Add Unit helper on a scratch copy of the text.
 * AddUnitToText writes the copy, opens it in an editing host of its own, sets the cursor, runs the
 * helper, saves, and reads the copy back. The host's callback answers the helper's questions in
 * place of a user and notes what was asked, since those notes help decide the outcome. A reason
 * put in WhyNot leaves Added false.
 */
#include "cli/uUnitAdder.h"

#include "cli/uEditingHost.h"
#include "cli/uScratchFolder.h"
#include "cli/uUnitHeading.h"

#include "editing/uAddUnitHelper.h"
#include "editing/uUsesSection.h"
#include "ide/uIDEHelpers.h"
#include "platform/uFileSystem.h"
#include "platform/uSysUtils.h"
#include "workbench/core/uEditBuffer.h"
#include "workbench/core/uFileIO.h"

#include <filesystem>
#include <fstream>

namespace tessaly {

namespace {

// The copy is removed whole: what the core saves into it need not be made durable.
class TScratchWrites {
public:
    // Tied to a scope so that the early returns undo the setting as well.
    explicit TScratchWrites(const std::string& folder) { workbench::SetScratchFolder(folder); }
    ~TScratchWrites() { workbench::SetScratchFolder(""); }
};

} // namespace

TUnitAdded AddUnitToText(const std::string& path, const std::string& text, const std::string& unit,
                         int32_t line)
{
    TUnitAdded result;
    const TScratchFolder scratch;
    if (scratch.Path().empty()) {
        result.WhyNot = "cannot make a temporary folder: " + scratch.Error();
        return result;
    }
    // Declared after the folder and before the host, so that the host goes first, then this
    // setting, and the folder is removed last.
    const TScratchWrites writes(scratch.Path());
    const std::string copy =
        (std::filesystem::path(scratch.Path()) / std::filesystem::path(path).filename()).string();
    {
        std::ofstream out(copy, std::ios::binary);
        out.write(text.data(), std::streamsize(text.size()));
        // Flushed before the test so that a failed write shows here and not as a cut-off copy; the
        // block then closes the file before the core opens it.
        if (!out.flush()) {
            result.WhyNot = "cannot write a temporary copy of the file";
            return result;
        }
    }

    bool moveAsked = false, offered = false;
    std::string message;
    TEditingHost host([&](const std::string& question, const std::string&, unsigned flags) {
        // The low four bits hold the set of buttons; icon and default-button flags sit above them.
        const unsigned buttons = flags & 0xF;
        if (buttons == platform::MB_YESNOCANCEL) { // move it from the implementation part?
            moveAsked = true;
            return platform::IDYES;
        }
        if (buttons == platform::MB_YESNO) { // copy the name to the clipboard? There is none.
            offered = true;
            return platform::IDNO;
        }
        // A later message replaces an earlier one; the last is the reason given when the text did
        // not change.
        message = question;
        return buttons == platform::MB_OK ? platform::IDOK : platform::IDCANCEL;
    });
    std::string error;
    ota::TComPtr<ota::IOTAModule> module = host.Core.OpenFile(copy, &error);
    ota::TComPtr<ota::IOTASourceEditor> editor =
        module ? lokset::GetCurrentSourceEditor() : ota::TComPtr<ota::IOTASourceEditor>();
    workbench::TEditBuffer* buffer = module ? workbench::EditBufferOf(module.Get()) : nullptr;
    if (!editor || !buffer) {
        result.WhyNot = error.empty() ? "not a Pascal source file" : error;
        return result;
    }
    // Set before the helper is asked for its default section, which depends on where the cursor
    // stands.
    buffer->SetCursorPos({1, line});
    try {
        lokset::TAddUnitHelper helper(editor.Get());
        // A program has the one clause of a .dpr, wherever the error stands: a Lazarus program,
        // and the program in a .pas file that Free Pascal users build as often.
        const bool program =
            platform::SameText(platform::ExtractFileExt(path), ".lpr") || !HasUnitHeading(text);
        const lokset::TUsesSection section = program ? lokset::usProgram : helper.DefaultSection();
        result.Section = lokset::UsesSectionName(section);
        // Success is judged by the buffer: a text equal to this one afterwards means that nothing
        // was added.
        const std::string before = buffer->Text();
        helper.AddUnit(unit, section);
        if (offered)
            result.WhyNot = "errors in the uses clause";
        else if (buffer->Text() == before)
            result.WhyNot = message.empty() ? "it was not added" : message;
    } catch (const lokset::EUsesClauseErrors& e) {
        result.WhyNot = e.what();
    } catch (const std::exception& e) {
        result.WhyNot = e.what();
    }
    if (!result.WhyNot.empty())
        return result;
    // Until it is saved the edit is only in the buffer; reading the copy back gives the bytes as
    // the core writes them.
    if (!host.Core.SaveAll(&error) || !platform::ReadRegularFile(copy, result.Text, error)) {
        result.WhyNot = error;
        return result;
    }
    result.Added = true;
    result.Moved = moveAsked;
    return result;
}

} // namespace tessaly
