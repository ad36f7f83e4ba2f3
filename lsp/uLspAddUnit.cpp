#include "uLspAddUnit.h"

#include "editing/uAddUnitHelper.h"
#include "ide/uIDEHelpers.h"
#include "platform/uDialogs.h"
#include "workbench/core/uEditBuffer.h"
#include "workbench/core/uWorkbenchCore.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <string_view>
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

namespace {

// One try: `unit` added to `section` of the text the buffer is loaded with.
struct TAddTry {
    lokset::TUsesSection Section;
    bool Move;
};

// With `cursor` (an offset of `text`) the one try goes to the section the helper chooses for
// that place, and `chosen` receives it.
std::vector<TAddUnitResult> AddUnitTries(const std::string& path, const std::string& text,
                                         const std::string& unit, std::vector<TAddTry> tries,
                                         bool retryWithMove, int32_t cursor = -1,
                                         lokset::TUsesSection* chosen = nullptr)
{
    using TOutcome = TAddUnitResult::TOutcome;
    std::vector<TAddUnitResult> results;
    bool move = false, moveAsked = false, offered = false;
    std::string told;
    // The options of `tessaly add-unit`'s host: the right margin at column 80.
    workbench::TWorkbenchCore core;
    core.InstallAsBorlandIDEServices();
    // Nothing is saved: the modified buffer is dropped with the core.
    core.SetCloseQuestion(
        [](const std::vector<ota::IOTAModule*>&) { return workbench::TCloseAnswer::caNo; });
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
            TAddUnitResult failed;
            failed.Message = error.empty() ? path + " is not a Pascal source file" : error;
            core.CloseAll();
            return std::vector<TAddUnitResult>(tries.size(), failed);
        }
        if (cursor >= 0) {
            // The cursor's line and its place in the line, as the editor's text has them.
            const std::string_view before = std::string_view(text).substr(0, size_t(cursor));
            const size_t lineStart = before.find_last_of("\r\n");
            int32_t line = 1;
            for (size_t at = 0; at < before.size(); ++at)
                line += before[at] == '\n' ||
                        (before[at] == '\r' && (at + 1 >= text.size() || text[at + 1] != '\n'));
            const int32_t index =
                int32_t(before.size() - (lineStart == std::string_view::npos ? 0 : lineStart + 1));
            buffer->LoadBytes(text);
            buffer->SetCursorOffset(buffer->CharPosToOffset({index, line}));
            lokset::TAddUnitHelper helper(editor.Get());
            tries = {{helper.DefaultSection(), false}};
            if (chosen)
                *chosen = tries.front().Section;
        }
        for (size_t i = 0; i < tries.size(); ++i) {
            move = tries[i].Move;
            moveAsked = offered = false;
            told.clear();
            TAddUnitResult result;
            buffer->LoadBytes(text);
            const std::string before = buffer->Text();
            try {
                lokset::TAddUnitHelper helper(editor.Get());
                helper.AddUnit(unit, tries[i].Section);
            } catch (const lokset::EUsesClauseErrors& e) {
                result.Outcome = TOutcome::AlreadyUsed;
                result.Message = e.what();
            }
            if (result.Outcome == TOutcome::AlreadyUsed) {
            } else if (offered) {
                result.Message = "errors in the uses clause";
            } else if (moveAsked && !move) {
                result.Outcome = TOutcome::InImplementation;
                if (retryWithMove) {
                    // The same section again, now moving the unit.
                    move = true;
                    moveAsked = false;
                    buffer->LoadBytes(text);
                    lokset::TAddUnitHelper helper(editor.Get());
                    helper.AddUnit(unit, tries[i].Section);
                    if (moveAsked && buffer->Text() != before) {
                        result.Outcome = TOutcome::Moved;
                        result.Bytes = buffer->FileBytes();
                    }
                }
            } else if (buffer->Text() == before) {
                result.Message = told.empty() ? unit + " was not added" : told;
            } else {
                result.Outcome = moveAsked ? TOutcome::Moved : TOutcome::Added;
                result.Bytes = buffer->FileBytes();
            }
            results.push_back(std::move(result));
        }
        core.CloseAll();
    } catch (const std::exception& e) {
        TAddUnitResult failed;
        failed.Message = e.what();
        results.resize(tries.size(), failed);
    }
    return results;
}

} // namespace

TAddUnitResult AddUnitToText(const std::string& path, const std::string& text,
                             const std::string& unit, lokset::TUsesSection section, bool move)
{
    return AddUnitTries(path, text, unit, {{section, move}}, false).front();
}

TAddUnitResult AddUnitAtCursor(const std::string& path, const std::string& text,
                               const std::string& unit, int32_t offset,
                               lokset::TUsesSection& section)
{
    return AddUnitTries(path, text, unit, {{lokset::usInterface, false}}, true, std::max(offset, 0),
                        &section)
        .front();
}

} // namespace lsp
