#include "uLspAddUnit.h"

#include "editing/uAddUnitHelper.h"
#include "ide/uIDEHelpers.h"
#include "platform/uDialogs.h"
#include "workbench/core/uEditBuffer.h"
#include "workbench/core/uWorkbenchCore.h"

#include <exception>
#include <filesystem>
#include <system_error>

namespace lsp {

namespace {

// The user-interaction seams taken over while the helper runs, and given back after.
class TQuietSeams {
public:
    explicit TQuietSeams(platform::TMessageBoxHandler questions)
        : FOldQuestions(platform::SetMessageBoxHandler(std::move(questions))),
          FOldClipboard(platform::SetClipboardHandler([](const std::string&) {
              throw platform::Exception("There is no clipboard in a language server");
          }))
    {
    }
    ~TQuietSeams()
    {
        platform::SetMessageBoxHandler(std::move(FOldQuestions));
        platform::SetClipboardHandler(std::move(FOldClipboard));
    }
    TQuietSeams(const TQuietSeams&) = delete;
    TQuietSeams& operator=(const TQuietSeams&) = delete;

private:
    platform::TMessageBoxHandler FOldQuestions;
    platform::TClipboardHandler FOldClipboard;
};

} // namespace

TAddUnitResult AddUnitToText(const std::string& path, const std::string& text,
                             const std::string& unit, lokset::TUsesSection section, bool move)
{
    using TOutcome = TAddUnitResult::TOutcome;
    TAddUnitResult result;
    bool moveAsked = false, offered = false;
    std::string told;
    // The options of `tessaly add-unit`'s host: the right margin at column 80.
    workbench::TWorkbenchCore core;
    core.InstallAsBorlandIDEServices();
    TQuietSeams seams([&](const std::string& message, const std::string&, unsigned flags) {
        const unsigned buttons = flags & 0xF;
        if (buttons == platform::MB_YESNOCANCEL) { // move it from the implementation part?
            moveAsked = true;
            return move ? platform::IDYES : platform::IDNO;
        }
        if (buttons == platform::MB_YESNO) { // copy the name to the clipboard? There is none.
            offered = true;
            return platform::IDNO;
        }
        told = message;
        return buttons == platform::MB_OK ? platform::IDOK : platform::IDCANCEL;
    });
    try {
        std::error_code ec;
        std::string error;
        // The module of the file (a new one when it is not on disk), its buffer holding the
        // editor's bytes as a file's bytes are loaded.
        ota::TComPtr<ota::IOTAModule> module = std::filesystem::is_regular_file(path, ec)
                                                   ? core.OpenFile(path, &error)
                                                   : core.NewModule(path, "", &error);
        workbench::TEditBuffer* buffer = module ? workbench::EditBufferOf(module.Get()) : nullptr;
        ota::TComPtr<ota::IOTASourceEditor> editor = lokset::GetCurrentSourceEditor();
        if (!buffer || !editor) {
            result.Message = error.empty() ? path + " is not a Pascal source file" : error;
            core.CloseAll();
            return result;
        }
        buffer->LoadBytes(text);
        const std::string before = buffer->Text();
        try {
            lokset::TAddUnitHelper helper(editor.Get());
            helper.AddUnit(unit, section);
        } catch (const lokset::EUsesClauseErrors& e) {
            result.Outcome = TOutcome::AlreadyUsed;
            result.Message = e.what();
        }
        if (result.Outcome == TOutcome::AlreadyUsed) {
        } else if (offered) {
            result.Message = "errors in the uses clause";
        } else if (moveAsked && !move) {
            result.Outcome = TOutcome::InImplementation;
        } else if (buffer->Text() == before) {
            result.Message = told.empty() ? unit + " was not added" : told;
        } else {
            result.Outcome = moveAsked ? TOutcome::Moved : TOutcome::Added;
            result.Bytes = buffer->FileBytes();
        }
        // Nothing is saved: the modified buffer is dropped with the core.
        core.SetCloseQuestion(
            [](const std::vector<ota::IOTAModule*>&) { return workbench::TCloseAnswer::caNo; });
        core.CloseAll();
    } catch (const std::exception& e) {
        result = {};
        result.Message = e.what();
    }
    return result;
}

} // namespace lsp
