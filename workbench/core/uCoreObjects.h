#pragma once
// The contract objects the core hands out: editors with their readers, writers, views and
// options, and the module objects (plain modules, projects, project groups). Internal to the core.

#include "uEditBuffer.h"
#include "uWorkbenchCore.h"

#include "ota/uInterface.h"
#include "ota/uOpenTools.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace workbench {

class TCoreImpl;
class TModule;

/// What outlives the core: the lock that guards what worker threads read, and the options.
struct TShared {
    std::recursive_mutex Lock;
    TCoreOptions Options;
};

/// An editor of one file of a module. A source editor answers IOTAEditBuffer (and so
/// IOTASourceEditor and IOTAEditor); a form editor answers IOTAEditor only.
class TEditorObject final : public ota::TInterfacedObject<ota::IOTAEditBuffer> {
public:
    TEditorObject(TModule* owner, bool isSource, std::weak_ptr<TShared> shared);
    ~TEditorObject() override;

    bool QueryInterface(const ota::TGUID& iid, void** obj) override;
    std::string GetFileName() override;
    void Show() override;
    ota::TComPtr<ota::IOTAEditReader> CreateReader() override;
    ota::TComPtr<ota::IOTAEditWriter> CreateUndoableWriter() override;
    ota::TComPtr<ota::IOTABufferOptions> GetBufferOptions() override;
    ota::TComPtr<ota::IOTAEditView> GetTopView() override;
    /// The view's cursor set from outside (IOTAEditView::SetCursorPos): the page follows it.
    void MoveCursor(const ota::TOTAEditPos& pos);

    TEditBuffer Buffer;
    /// A form file kept byte for byte (binary forms); written back unchanged.
    std::optional<std::string> RawBytes;
    const bool IsSource;
    /// The module the editor belongs to; none once it is closed.
    TModule* Owner = nullptr;

    /// The bytes that go to disk.
    std::string SaveBytes() const { return RawBytes ? *RawBytes : Buffer.FileBytes(); }
};

/// The data every module object carries, whatever interface it answers.
class TModule {
public:
    TModule(TModuleKind kind, std::shared_ptr<TShared> shared)
        : Kind(kind), Shared(std::move(shared))
    {
    }
    virtual ~TModule();
    virtual ota::IOTAModule* Intf() = 0;

    std::string FileNameLocked()
    {
        std::lock_guard lock(Shared->Lock);
        return FileName;
    }
    bool AnyModified() const;

    const TModuleKind Kind;
    const std::shared_ptr<TShared> Shared;
    /// The core that opened the module; none once it is closed. Main thread.
    std::atomic<TCoreImpl*> Core{nullptr};
    std::string FileName;                             // under Shared->Lock
    std::vector<ota::TComPtr<TEditorObject>> Editors; // the source first

    // Projects.
    std::unique_ptr<TEditBuffer> ProjectXml; // .dproj / .bdsproj text, saved with the project
    std::vector<std::string> Entries;        // absolute file names; under Shared->Lock
    std::string UnitDir;                     // under Shared->Lock
    std::string IncludeDir;                  // the include search path; under Shared->Lock
    // Groups.
    std::vector<ota::TComPtr<ota::IOTAProject>>
        Projects; // the active one first; under Shared->Lock
    bool IsDefaultGroup = false;
};

TModule* ModuleOf(ota::IInterface* module);

/// Creates the module object for `kind`.
ota::TComPtr<ota::IOTAModule> MakeModule(TModuleKind kind, std::shared_ptr<TShared> shared,
                                         TModule*& impl);

} // namespace workbench
