/*
 * Wraps the host's module, editor, action and message services in short operations for the add-in.
 * Opening a file is built in layers: the module is found or opened, its first source editor is
 * picked by GetSourceEditor, and the cursor is then set through that editor's buffer and view. The
 * project lookups likewise go from the module list to the group and on to its active project.
 */
#include "uIDEHelpers.h"

#include "platform/uSysUtils.h"

using namespace ota;

namespace lokset {

TComPtr<IOTAEditor> GetCurrentEditor()
{
    if (!Service<IOTAModuleServices>()->CurrentModule())
        return {};
    // Only a current module is required; the front buffer may belong to another module.
    TComPtr<IOTAEditBuffer> buffer = Service<IOTAEditorServices>()->GetTopBuffer();
    return buffer;
}

TComPtr<IOTASourceEditor> GetCurrentSourceEditor()
{
    return Supports<IOTASourceEditor>(GetCurrentEditor());
}

std::string ReadEditorText(IOTAEditReader* reader)
{
    constexpr int32_t chunkSize = 4096;
    std::string text;
    char chunk[chunkSize];
    int32_t offset = 0;
    int32_t n;
    do {
        // A full chunk means there may be more. A text of 10000 bytes comes as 4096, 4096 and
        // 1808; one of exactly 4096 needs a second read that gives 0.
        n = reader->GetText(offset, chunk, chunkSize);
        text.append(chunk, size_t(n));
        offset += n;
    } while (n >= chunkSize);
    return text;
}

void OpenUnitFile(const std::string& fileName)
{
    TComPtr<IOTAModuleServices> modules = Service<IOTAModuleServices>();
    TComPtr<IOTAModule> module = modules->FindModule(fileName);
    if (!module) {
        if (!Service<IOTAActionServices>()->OpenFile(fileName))
            return;
        // OpenFile only reports success, so the module has to be looked up again, and it may still
        // not be there.
        module = modules->FindModule(fileName);
        if (!module)
            return;
    }
    if (TComPtr<IOTASourceEditor> editor = GetSourceEditor(module.Get()))
        editor->Show();
}

void OpenUnitFileAt(const std::string& fileName, int32_t line, int32_t column)
{
    OpenUnitFile(fileName);
    // OpenUnitFile returns nothing, so a failed opening shows up here as a missing module.
    TComPtr<IOTAModule> module = Service<IOTAModuleServices>()->FindModule(fileName);
    if (!module)
        return;
    TComPtr<IOTASourceEditor> editor = GetSourceEditor(module.Get());
    TComPtr<IOTAEditBuffer> buffer =
        editor ? Supports<IOTAEditBuffer>(static_cast<IInterface*>(editor.Get())) : nullptr;
    if (!buffer)
        return;
    // The position takes the column first, the reverse of this function's parameter order.
    if (TComPtr<IOTAEditView> view = buffer->GetTopView())
        view->SetCursorPos({column, line});
}

void GetModuleFileNames(IOTAModule* module, std::vector<std::string>& list)
{
    // Names are gathered apart and appended only at the end, so an exception halfway leaves the
    // caller's list as it was.
    std::vector<std::string> names;
    for (int32_t i = 0; i < module->GetModuleFileCount(); ++i) {
        TComPtr<IOTAEditor> editor = module->GetModuleFileEditor(i);
        if (!editor)
            throw platform::Exception("The IDE gave no editor for file " + std::to_string(i + 1) +
                                      " of " + module->GetFileName());
        names.push_back(editor->GetFileName());
    }
    list.insert(list.end(), names.begin(), names.end());
}

TComPtr<IOTAProjectGroup> GetProjectGroup()
{
    TComPtr<IOTAModuleServices> modules = Service<IOTAModuleServices>();
    for (int32_t i = 0; i < modules->GetModuleCount(); ++i)
        if (TComPtr<IOTAProjectGroup> group = Supports<IOTAProjectGroup>(modules->GetModule(i)))
            return group;
    return {};
}

TComPtr<IOTAProject> GetCurrentProject()
{
    TComPtr<IOTAProjectGroup> group = GetProjectGroup();
    if (!group)
        return {};
    // Any exception from the group counts as having no active project, so callers need only test
    // for none.
    try {
        return group->GetActiveProject();
    } catch (...) {
        return {};
    }
}

TComPtr<IOTASourceEditor> GetSourceEditor(IOTAModule* module)
{
    platform::Assert(module != nullptr, "uIDEHelpers", 149);
    // Editors of other kinds, which do not support the source editor interface, are passed over.
    for (int32_t i = 0; i < module->GetModuleFileCount(); ++i)
        if (TComPtr<IOTASourceEditor> editor =
                Supports<IOTASourceEditor>(module->GetModuleFileEditor(i)))
            return editor;
    return {};
}

void AddToolMessage(const std::string& fileName, const std::string& messageText,
                    const std::string& prefixText, int32_t line, int32_t column)
{
    // Tested before the message service is requested, so that running without a host drops the
    // message quietly.
    IInterface* services = BorlandIDEServices();
    if (!services)
        return;
    As<IOTAMessageServices>(services)->AddToolMessage(fileName, messageText, prefixText, line,
                                                      column);
}

} // namespace lokset
