/*
 * Gives tools their view of open files and projects through small reference-counted objects over
 * the modules and editors. Readers, writers, views and option objects each hold a counted
 * reference to their editor or project, so they can outlive the call that made them. Text work
 * goes straight to the editor's buffer, whose change handlers report back to the core through the
 * editor's owner and that module's core pointer. Both pointers can become null while a tool still
 * holds an object, so they are tested before each use. File names, project entries, search paths
 * and group lists are read under the shared lock.
 */
#include "uCoreObjects.h"

#include "uCoreImpl.h"

#include "platform/uSysUtils.h"

#include <algorithm>

namespace workbench {

namespace {

class TEditReaderObject final : public ota::TInterfacedObject<ota::IOTAEditReader> {
public:
    explicit TEditReaderObject(TEditorObject* editor) : FEditor(editor) {}
    int32_t GetText(int32_t position, char* buffer, int32_t count) override
    {
        return FEditor->Buffer.GetText(position, buffer, count);
    }

private:
    ota::TComPtr<TEditorObject> FEditor;
};

// Offsets are those of the text when the writer was made: FPos walks that text, FDelta is how
// far the buffer has moved against it through this writer's own changes.
class TEditWriterObject final : public ota::TInterfacedObject<ota::IOTAEditWriter> {
public:
    // The text is copied before any edit, as the later offsets refer to it. The undo group opened
    // here stays open until the writer is destroyed, so a tool's edits through one writer undo
    // together, and the group ends only when the last reference to the writer is released.
    explicit TEditWriterObject(TEditorObject* editor)
        : FEditor(editor), FOriginal(editor->Buffer.Text())
    {
        FEditor->Buffer.BeginUndoGroup();
    }
    ~TEditWriterObject() override { FEditor->Buffer.EndUndoGroup(); }

    void CopyTo(int32_t position) override { FPos = Target(position); }
    // Deletes from the current position up to `position`, both counted in the original text. With
    // FPos 4 and FDelta 0, DeleteTo(10) removes 6 characters at buffer offset 4 and leaves FPos 10
    // and FDelta -6, so a following Insert lands at 10 - 6 = 4, where the deleted text began.
    void DeleteTo(int32_t position) override
    {
        int32_t to = Target(position);
        FEditor->Buffer.Replace(FPos + FDelta, to - FPos, {});
        FDelta -= to - FPos;
        FPos = to;
    }
    // FPos stays put because inserted text is no part of the original; only FDelta grows, by what
    // Replace returns. A second Insert in a row therefore goes behind the first one. Null text is
    // ignored.
    void Insert(const char* text) override
    {
        if (text)
            FDelta += FEditor->Buffer.Replace(FPos + FDelta, 0, text);
    }
    ota::TOTACharPos GetCurrentPos() override
    {
        int32_t line = 1, lineStart = 0;
        for (int32_t i = 0; i < FPos; ++i) {
            char c = FOriginal[size_t(i)];
            if (c == '\r' && i + 1 < int32_t(FOriginal.size()) && FOriginal[size_t(i + 1)] == '\n')
                continue; // the LF of the pair ends the line
            if (c == '\r' || c == '\n') {
                ++line;
                lineStart = i + 1;
            }
        }
        return {FPos - lineStart, line};
    }

private:
    // Positions past the end are cut to the end of the original text, so a very large value means
    // "the rest". Staying at FPos is allowed; going back throws, and as FPos starts at 0, a
    // negative position throws as well.
    int32_t Target(int32_t position)
    {
        position = std::min(position, int32_t(FOriginal.size()));
        if (position < FPos)
            throw platform::Exception("The editor writer cannot go back from offset " +
                                      std::to_string(FPos) + " to offset " +
                                      std::to_string(position));
        return position;
    }

    ota::TComPtr<TEditorObject> FEditor;
    const std::string FOriginal;
    int32_t FPos = 0, FDelta = 0;
};

class TEditViewObject final : public ota::TInterfacedObject<ota::IOTAEditView> {
public:
    explicit TEditViewObject(TEditorObject* editor) : FEditor(editor) {}
    ota::TOTAEditPos GetCursorPos() override { return FEditor->Buffer.CursorPos(); }
    // Only one of the two references is written: the flag says which one is the input, and that
    // one is left as it was.
    void ConvertPos(bool editPosToCharPos, ota::TOTAEditPos& editPos,
                    ota::TOTACharPos& charPos) override
    {
        if (editPosToCharPos)
            charPos = FEditor->Buffer.EditPosToCharPos(editPos);
        else
            editPos = FEditor->Buffer.CharPosToEditPos(charPos);
    }
    int32_t CharPosToPos(ota::TOTACharPos charPos) override
    {
        return FEditor->Buffer.CharPosToOffset(charPos);
    }
    // Goes through the editor and not straight to the buffer, so that the core hears of the move.
    void SetCursorPos(const ota::TOTAEditPos& pos) override { FEditor->MoveCursor(pos); }

private:
    ota::TComPtr<TEditorObject> FEditor;
};

class TBufferOptionsObject final : public ota::TInterfacedObject<ota::IOTABufferOptions> {
public:
    explicit TBufferOptionsObject(TEditorObject* editor) : FEditor(editor) {}
    int32_t GetRightMargin() override { return FEditor->Buffer.RightMargin(); }

private:
    ota::TComPtr<TEditorObject> FEditor;
};

// --- Modules --------------------------------------------------------------------------------

template <class I>
class TModuleObject : public ota::TInterfacedObject<I>, public TModule {
public:
    TModuleObject(TModuleKind kind, std::shared_ptr<TShared> shared)
        : TModule(kind, std::move(shared))
    {
    }
    ota::IOTAModule* Intf() override { return this; }

    std::string GetFileName() override { return FileNameLocked(); }
    int32_t GetModuleFileCount() override { return int32_t(Editors.size()); }
    ota::TComPtr<ota::IOTAEditor> GetModuleFileEditor(int32_t index) override
    {
        if (index < 0 || index >= int32_t(Editors.size()))
            return {};
        return ota::TComPtr<ota::IOTAEditor>(Editors[size_t(index)].Get());
    }
    // The core pointer is loaded once, so the test and the call use the same value. A module
    // without a core reports false and saves nothing.
    bool Save(bool changeName, bool forceSave) override
    {
        TCoreImpl* core = Core.load();
        return core && core->ContractSave(*this, changeName, forceSave);
    }
};

class TPlainModuleObject final : public TModuleObject<ota::IOTAModule> {
public:
    using TModuleObject::TModuleObject;
};

// One entry of a project as it was when asked for: the name is a copy, so a later refresh of the
// entries does not change it. The project reference leads to the core that opens the file.
class TModuleInfoObject final : public ota::TInterfacedObject<ota::IOTAModuleInfo> {
public:
    TModuleInfoObject(ota::IOTAProject* project, std::string fileName)
        : FProject(project), FFileName(std::move(fileName))
    {
    }
    std::string GetFileName() override { return FFileName; }
    ota::TComPtr<ota::IOTAModule> OpenModule() override
    {
        TModule* m = ModuleOf(FProject.Get());
        TCoreImpl* core = m ? m->Core.load() : nullptr;
        if (!core || FFileName.empty())
            return {};
        return core->OpenModuleOfEntry(FFileName);
    }

private:
    ota::TComPtr<ota::IOTAProject> FProject;
    std::string FFileName;
};

class TProjectOptionsObject final : public ota::TInterfacedObject<ota::IOTAProjectOptions> {
public:
    explicit TProjectOptionsObject(ota::IOTAProject* project) : FProject(project) {}
    // Two names are answered, compared case-sensitively; other names give an empty string.
    // "IncludePath" is held in the field IncludeDir. The result is copied before the lock is
    // released.
    std::string GetOptionValue(const std::string& name) override
    {
        TModule* m = ModuleOf(FProject.Get());
        if (!m || (name != "UnitDir" && name != "IncludePath"))
            return {};
        std::lock_guard lock(m->Shared->Lock);
        return name == "UnitDir" ? m->UnitDir : m->IncludeDir;
    }

private:
    ota::TComPtr<ota::IOTAProject> FProject;
};

class TProjectObject final : public TModuleObject<ota::IOTAProject> {
public:
    using TModuleObject::TModuleObject;
    int32_t GetModuleCount() override
    {
        std::lock_guard lock(Shared->Lock);
        return int32_t(Entries.size());
    }
    // The name is copied out under the lock and the object is made after it is released. The
    // bounds test sits under the same lock as the read, since a refresh may replace the whole list
    // between two calls.
    ota::TComPtr<ota::IOTAModuleInfo> GetModule(int32_t index) override
    {
        std::string name;
        {
            std::lock_guard lock(Shared->Lock);
            if (index < 0 || index >= int32_t(Entries.size()))
                return {};
            name = Entries[size_t(index)];
        }
        return ota::MakeInterfaced<TModuleInfoObject>(this, std::move(name));
    }
    ota::TComPtr<ota::IOTAProjectOptions> GetProjectOptions() override
    {
        return ota::MakeInterfaced<TProjectOptionsObject>(this);
    }
};

class TGroupObject final : public TModuleObject<ota::IOTAProjectGroup> {
public:
    using TModuleObject::TModuleObject;
    ota::TComPtr<ota::IOTAProject> GetActiveProject() override
    {
        std::lock_guard lock(Shared->Lock);
        return Projects.empty() ? ota::TComPtr<ota::IOTAProject>() : Projects.front();
    }
};

} // namespace

// --- Editors --------------------------------------------------------------------------------

TEditorObject::TEditorObject(TModule* owner, bool isSource, std::weak_ptr<TShared> shared)
    : IsSource(isSource), Owner(owner)
{
    // A weak reference, so an editor that a tool still holds does not keep the shared state alive;
    // once that is gone the margin is 80. The option is read at each call, so a changed one takes
    // effect without touching the buffers.
    Buffer.SetRightMarginSource([shared = std::move(shared)]() -> int32_t {
        if (auto s = shared.lock()) {
            std::lock_guard lock(s->Lock);
            return s->Options.RightMargin;
        }
        return 80;
    });
    // Capturing `this` is sound because the buffer is a member of the editor and goes with it. The
    // owner is looked up at each change, since it may have been cleared since the handler was set.
    Buffer.SetChangeHandler([this] {
        TCoreImpl* core = Owner ? Owner->Core.load() : nullptr;
        if (core)
            core->EditorChanged(this);
    });
    Buffer.SetModifiedHandler([this] {
        TCoreImpl* core = Owner ? Owner->Core.load() : nullptr;
        if (core)
            core->EditorModifiedChanged(this);
    });
}

TEditorObject::~TEditorObject() = default;

// The class derives from IOTAEditBuffer for both sorts of editor, so the base would answer the
// source interfaces for a form too. A form editor is therefore stopped here for everything but
// IInterface and IOTAEditor.
bool TEditorObject::QueryInterface(const ota::TGUID& iid, void** obj)
{
    if (!IsSource && iid != ota::IInterface::IID && iid != ota::IOTAEditor::IID) {
        *obj = nullptr;
        return false;
    }
    return TInterfacedObject::QueryInterface(iid, obj);
}

// The lock is reached through the owner. An editor without one is read directly.
std::string TEditorObject::GetFileName()
{
    if (Owner) {
        std::lock_guard lock(Owner->Shared->Lock);
        return Buffer.FileName();
    }
    return Buffer.FileName();
}

// Column and line are raised to at least 1, so {0, 5} becomes {1, 5}. The buffer is set first, so
// that the core finds the new position when it is told.
void TEditorObject::MoveCursor(const ota::TOTAEditPos& pos)
{
    Buffer.SetCursorPos({std::max(pos.Col, 1), std::max(pos.Line, 1)});
    TCoreImpl* core = Owner ? Owner->Core.load() : nullptr;
    if (core)
        core->CursorMoved(this);
}

void TEditorObject::Show()
{
    TCoreImpl* core = Owner ? Owner->Core.load() : nullptr;
    if (core)
        core->EditorShown(this);
}

ota::TComPtr<ota::IOTAEditReader> TEditorObject::CreateReader()
{
    return ota::MakeInterfaced<TEditReaderObject>(this);
}

ota::TComPtr<ota::IOTAEditWriter> TEditorObject::CreateUndoableWriter()
{
    return ota::MakeInterfaced<TEditWriterObject>(this);
}

ota::TComPtr<ota::IOTABufferOptions> TEditorObject::GetBufferOptions()
{
    return ota::MakeInterfaced<TBufferOptionsObject>(this);
}

ota::TComPtr<ota::IOTAEditView> TEditorObject::GetTopView()
{
    return ota::MakeInterfaced<TEditViewObject>(this);
}

// --- Modules --------------------------------------------------------------------------------

TModule::~TModule()
{
    // Editors are counted on their own and may outlive the module in a tool's hands. Their plain
    // owner pointer has to be cleared here or it would dangle.
    for (auto& e : Editors)
        e->Owner = nullptr;
}

// The project file's own buffer counts too: a project whose source is untouched still needs saving
// when only its ProjectXml has changed.
bool TModule::AnyModified() const
{
    for (const auto& e : Editors)
        if (e->Buffer.Modified())
            return true;
    return ProjectXml && ProjectXml->Modified();
}

// A cast across the object, as TModule is not derived from IInterface. Gives null for a null
// pointer and for modules that are not the core's own.
TModule* ModuleOf(ota::IInterface* module)
{
    return dynamic_cast<TModule*>(module);
}

// `impl` and the result are the same object seen through two types. Only the result holds a
// reference, so `impl` is valid no longer than the module is kept alive.
ota::TComPtr<ota::IOTAModule> MakeModule(TModuleKind kind, std::shared_ptr<TShared> shared,
                                         TModule*& impl)
{
    switch (kind) {
    case TModuleKind::mkProject: {
        auto* p = new TProjectObject(kind, std::move(shared));
        impl = p;
        return ota::TComPtr<ota::IOTAModule>(p);
    }
    case TModuleKind::mkProjectGroup: {
        auto* g = new TGroupObject(kind, std::move(shared));
        impl = g;
        return ota::TComPtr<ota::IOTAModule>(g);
    }
    default: {
        auto* m = new TPlainModuleObject(kind, std::move(shared));
        impl = m;
        return ota::TComPtr<ota::IOTAModule>(m);
    }
    }
}

TEditBuffer* EditBufferOf(ota::IOTAEditor* editor)
{
    auto* e = dynamic_cast<TEditorObject*>(editor);
    return e ? &e->Buffer : nullptr;
}

// The buffer belongs to the editor and the pointer adds no reference, so the caller must keep the
// module or editor alive while using it.
TEditBuffer* EditBufferOf(ota::IOTAModule* module, int32_t index)
{
    TModule* m = ModuleOf(module);
    if (!m || index < 0 || index >= int32_t(m->Editors.size()))
        return nullptr;
    return &m->Editors[size_t(index)]->Buffer;
}

} // namespace workbench
