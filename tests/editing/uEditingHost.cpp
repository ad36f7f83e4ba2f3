/*
 * Runs editing commands with no user present: the constructor routes message boxes, the clipboard,
 * the cursor, the message pump and the save-as prompt to lambdas that take scripted replies and
 * log what happened. A test fills Answers and SaveAs first, runs a command, then compares the
 * logs, files or buffers. The platform handlers are set through free functions, not on the core,
 * so the destructor has to clear them.
 */
#include "uEditingHost.h"

#include "pascal/uLineEnds.h"
#include "platform/uDialogs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace editing_test {

namespace {
// The low four bits select the buttons and the next four the icon. An unexpected value is spelled
// as a number, so it shows up in the recorded question.
std::string FlagsName(unsigned flags)
{
    std::string buttons = (flags & 0xF) == platform::MB_YESNOCANCEL ? "YesNoCancel"
                          : (flags & 0xF) == platform::MB_YESNO
                              ? "YesNo"
                              : "buttons " + std::to_string(flags & 0xF);
    std::string icon = (flags & 0xF0) == platform::MB_ICONQUESTION
                           ? "Question"
                           : "icon " + std::to_string(flags & 0xF0);
    return buttons + "," + icon;
}
} // namespace

std::string Render(const std::string& bufferText)
{
    std::string out;
    for (size_t i = 0; i < bufferText.size(); ++i) {
        // Only a CR directly before an LF is dropped: "a\r\nb\rc" becomes "a\nb\rc", so a stray CR
        // still fails a comparison.
        if (bufferText[i] == '\r' && i + 1 < bufferText.size() && bufferText[i + 1] == '\n')
            continue;
        out += bufferText[i];
    }
    return out;
}

std::string CrLf(const std::string& text)
{
    return pascal::ToCrLf(text);
}

TEditingHost::TEditingHost()
{
    Core.InstallAsBorlandIDEServices();
    platform::SetMessageBoxHandler(
        [this](const std::string& text, const std::string& caption, unsigned flags) {
            Questions.push_back(caption + " [" + FlagsName(flags) + "] " + text);
            // An unscripted question fails the test but still gets Cancel, so the command can run
            // on; front() on an empty deque would be undefined.
            if (Answers.empty()) {
                ADD_FAILURE() << "unexpected question: " << text;
                return platform::IDCANCEL;
            }
            int answer = Answers.front();
            Answers.pop_front();
            return answer;
        });
    platform::SetClipboardHandler([this](const std::string& text) { Clipboard.push_back(text); });
    platform::SetCursorHandler([this](platform::TCursor cursor) {
        Cursor.push_back(cursor == platform::crHourGlass ? "hourglass" : "default");
    });
    platform::SetProcessMessagesHandler([this] { ++ProcessMessagesCalls; });
    Core.SetSaveAsPrompt([this](const std::string& fileName) -> std::optional<std::string> {
        // Only the bare name is logged, because the temporary folder differs from run to run.
        SaveAsAsked.push_back(std::filesystem::path(fileName).filename().string());
        if (!SaveAs)
            return std::nullopt;
        return Path(*SaveAs);
    });
}

TEditingHost::~TEditingHost()
{
    // These lambdas hold `this`, so they must go before the members they write to.
    platform::SetMessageBoxHandler({});
    platform::SetClipboardHandler({});
    platform::SetCursorHandler({});
    platform::SetProcessMessagesHandler({});
    EXPECT_TRUE(Answers.empty()) << "answers left over: the command asked fewer questions";
}

std::string TEditingHost::Path(const std::string& name) const
{
    return Dir.path().toStdString() + "/" + name;
}

void TEditingHost::Write(const std::string& name, const std::string& text)
{
    // Lets `name` contain a subfolder, as in "sub/a.pas".
    std::filesystem::create_directories(std::filesystem::path(Path(name)).parent_path());
    std::ofstream(Path(name), std::ios::binary) << text;
}

std::string TEditingHost::Read(const std::string& name) const
{
    std::ifstream in(Path(name), std::ios::binary);
    std::stringstream s;
    // A missing file gives "", the same as an empty one.
    s << in.rdbuf();
    return s.str();
}

std::string TEditingHost::Listing() const
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(Dir.path().toStdString()))
        names.push_back(entry.path().filename().string());
    // Directory iteration has no defined order.
    std::sort(names.begin(), names.end());
    std::string out;
    for (const std::string& name : names)
        out += (out.empty() ? "" : " ") + name;
    return out;
}

std::string TEditingHost::Text(const std::string& name)
{
    ota::TComPtr<ota::IOTAModule> module = Core.FindModule(Path(name));
    if (!module) {
        ADD_FAILURE() << name << " is not open";
        return {};
    }
    workbench::TEditBuffer* buffer = workbench::EditBufferOf(module.Get());
    // An open module without an edit buffer gives "" and no failure, unlike a module that is not
    // open.
    return buffer ? Render(buffer->Text()) : std::string();
}

std::string TEditingHost::MessageLines() const
{
    std::string prefix = Dir.path().toStdString() + "/";
    std::string out;
    for (const workbench::TToolMessage& m : Core.Messages()) {
        std::string line = m.FileName + ":" + std::to_string(m.Line) + ":" +
                           std::to_string(m.Column) + " " + m.Prefix + ": " + m.Text;
        // Removes every occurrence, since the message text can hold paths too; each erase shortens
        // the line, so the loop ends.
        for (size_t at; (at = line.find(prefix)) != std::string::npos;)
            line.erase(at, prefix.size());
        out += (out.empty() ? "" : "\n") + line;
    }
    return out;
}

} // namespace editing_test
