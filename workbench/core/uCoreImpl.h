#pragma once
// The core's state and operations behind TWorkbenchCore: the module list, files and closing in
// uCoreImpl.cpp, projects and groups in uCoreProjects.cpp, saving in uCoreSaving.cpp. Internal
// to the core.

#include "uCoreObjects.h"
#include "uProjectFiles.h"
#include "uWorkbenchCore.h"

#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace workbench {

class TServicesObject;

/// Marks a look at disk as running for its lifetime; nested ones keep the mark.
class TCheckingDisk {
public:
    explicit TCheckingDisk(bool& flag) : FFlag(flag), FWas(flag) { flag = true; }
    ~TCheckingDisk() { FFlag = FWas; }
    TCheckingDisk(const TCheckingDisk&) = delete;
    TCheckingDisk& operator=(const TCheckingDisk&) = delete;

private:
    bool& FFlag;
    const bool FWas;
};

class TCoreImpl {
public:
    explicit TCoreImpl(TCoreOptions options);
    ~TCoreImpl();

    struct TEntry {
        ota::TComPtr<ota::IOTAModule> Intf;
        TModule* Impl;
    };

    // Modules.
    ota::TComPtr<ota::IOTAModule> OpenFile(const std::string& path, std::string* error);
    bool OpenProject(const std::string& path, bool newGroup, std::string* error);
    ota::TComPtr<ota::IOTAModule> NewModule(const std::string& path, const std::string& text,
                                            std::string* error);
    ota::TComPtr<ota::IOTAModule> FindModule(const std::string& path);
    int32_t ModuleCount();
    ota::TComPtr<ota::IOTAModule> Module(int32_t index);
    /// Each a close operation: observers hear CloseDone once the outermost one is over.
    void CloseModule(ota::IOTAModule* module);
    void CloseAll();
    /// The first project group in module order and its active project, or none.
    TModule* FirstGroup();
    TModule* ActiveProject();
    /// IOTAModuleInfo::OpenModule: the module, or an exception with the reason.
    ota::TComPtr<ota::IOTAModule> OpenModuleOfEntry(const std::string& fileName);

    void SetCurrentModule(ota::IOTAModule* module);
    void SetTopBuffer(ota::IOTAEditBuffer* buffer);

    // Saving.
    /// `projects`, when given: the open projects, gathered once for many saves.
    bool SaveInPlace(TModule& m, bool force, std::string* error,
                     const std::vector<const TModule*>* projects = nullptr);
    bool SaveAs(TModule& m, const std::string& newPath, std::string* error);
    /// Why `m` (now at oldPath) cannot take `newNames` (its files' new names, the source
    /// first): another module's file, or another unit of an open project; "" when they are free.
    std::string TakenName(TModule& m, const std::string& oldPath,
                          const std::vector<std::string>& newNames);
    bool ContractSave(TModule& m, bool changeName, bool forceSave);
    bool SaveAll(std::string* error);

    // Files changed on disk behind the buffers (uCoreDiskCheck.cpp).
    /// One file a module keeps in a buffer: an editor's, or a project's own file (no editor).
    struct TModuleFile {
        TEditBuffer* Buffer;
        TEditorObject* Editor;
    };
    static std::vector<TModuleFile> FilesOf(TModule& m);
    enum class TFileVerdict : uint8_t {
        fvSame,     ///< as it was on disk: a save may write it
        fvReloaded, ///< the buffer holds the file's text now: nothing to write
        fvKeepMine, ///< changed on disk, and the user keeps the buffer's text: a save writes it
        fvDeleted,  ///< gone from disk: said so once, the buffer kept
        fvFailed,   ///< not compared or not reloaded; `error` says why
    };
    /// Compares one file with the disk and does what that calls for; `atSave` for the look
    /// before a save over it (a deletion stops the save then, in `error`).
    TFileVerdict CheckFile(TModule& m, const TModuleFile& file, bool readContent, bool atSave,
                           std::string* error);
    bool CheckFilesOnDisk(const std::vector<std::string>& files, bool readContent);
    /// The look at disk of a module opened again (and of a group's projects).
    void CheckModuleOnDisk(TModule& m);
    std::vector<std::string> OpenFileNames();
    TWorkbenchCore::TDiskChangeQuestion FDiskChangeQuestion;
    std::function<void(const std::string&)> FDiskChangeReport;
    /// A check or a save's look at disk is running (its question may be open).
    bool FCheckingDisk = false;

    // Events from the objects.
    void EditorShown(TEditorObject* editor);
    void CursorMoved(TEditorObject* editor);
    void EditorChanged(TEditorObject* editor);
    void EditorModifiedChanged(TEditorObject* editor);
    void AddMessage(TToolMessage message);

    // Wizards.
    int32_t AddWizard(ota::IOTAWizard* wizard);
    void RemoveWizard(int32_t index);
    void ReleaseWizards();

    template <class F>
    void Notify(F f)
    {
        auto observers = FObservers; // an observer may remove itself
        for (TWorkbenchCore::TObserver* o : observers)
            f(*o);
    }

    std::shared_ptr<TShared> FShared = std::make_shared<TShared>();
    ota::TComPtr<TServicesObject> FServices;
    std::vector<TEntry> FModules; // under FShared->Lock
    /// FModules by file name, so that a look-up among thousands of modules is not a walk of
    /// them all; under FShared->Lock, kept by Register, CloseModule and Rename.
    std::unordered_multimap<std::string, TModule*> FByFileName;
    /// How many of FModules are projects of an MSBuild file, found by their source's name too.
    size_t FXmlProjects = 0;
    /// Gives a registered module a new file name; under FShared->Lock.
    void Rename(TModule& m, const std::string& fileName);
    ota::TComPtr<ota::IOTAModule> FCurrent;
    ota::TComPtr<ota::IOTAEditBuffer> FTop;
    std::function<std::optional<std::string>(const std::string&)> FSaveAsPrompt;
    TWorkbenchCore::TCloseQuestion FCloseQuestion;
    std::function<void(const std::string&)> FSaveFailureReport;
    std::function<void(const std::string&, const std::string&)> FOpenFailureReport;
    std::vector<TToolMessage> FMessages;
    std::vector<TWorkbenchCore::TObserver*> FObservers;
    std::vector<ota::TComPtr<ota::IOTAWizard>> FWizards; // removed ones are none
    std::vector<std::pair<ota::TGUID, ota::TComPtr<ota::IInterface>>> FExtraServices; // under lock
    std::string FLastError;

private:
    void Register(ota::TComPtr<ota::IOTAModule> module, TModule* impl);
    void MakeFront(ota::IOTAModule* module);
    ota::TComPtr<ota::IOTAModule> LoadPlain(const std::string& path, TModuleKind kind,
                                            std::string* error);
    ota::TComPtr<ota::IOTAModule> LoadProject(const std::string& path, std::string* error);
    bool OpenGroupFile(const std::string& path, std::string* error);
    bool OpenProjectFile(const std::string& path, bool newGroup, std::string* error);
    /// An open project into a new default group of its own, the open groups closed.
    bool MoveToNewGroup(TModule& project, std::string* error);
    /// The only project of the only group, and that group a default one.
    bool AloneInDefaultGroup(TModule& project);
    /// Before the open of `opening` closes the groups and their projects (`keep` aside): the
    /// close question for each modified one, and the saves answered for. False with `error` set
    /// when the open is to stop.
    bool QueryCloseGroups(const std::string& opening, TModule* keep, std::string* error);
    void CloseGroups();
    /// Runs `close` as one close operation (nested ones make part of the outer one).
    template <class F>
    void Closing(F close)
    {
        ++FCloseDepth;
        try {
            close();
        } catch (...) {
            --FCloseDepth;
            throw;
        }
        if (--FCloseDepth == 0)
            Notify([](TWorkbenchCore::TObserver& o) { o.CloseDone(); });
    }
    /// Closes one module (a group with its projects) without ending a close operation.
    void CloseOne(ota::IOTAModule* module);
    int FCloseDepth = 0;
    /// A new default group beside `projectPath`, holding `project`, registered.
    void RegisterDefaultGroup(ota::TComPtr<ota::IOTAModule> project,
                              const std::string& projectPath);
    void RefreshProjectEntries(TModule& project);
    ota::TComPtr<TEditorObject> MakeEditor(TModule* owner, bool isSource,
                                           const std::string& fileName);
};

/// What the extension of `path` makes of it.
TModuleKind KindOfPath(const std::string& path);

std::string DirOf(const std::string& path);
/// Sets `*error` (when given) to `message`; false.
bool Fail(std::string* error, std::string message);
/// `s` in double quotes, as the core's messages name files.
std::string Quoted(const std::string& s);
/// The file beside `path` with its base name and one of the extensions `exts` (".dfm") in any
/// case, the first extension found first; or "".
std::string FileBeside(const std::string& path, std::initializer_list<const char*> exts);
inline std::string FileBeside(const std::string& path, const char* ext)
{
    return FileBeside(path, {ext});
}
/// The file a project opens as: a .dpr with a .dproj beside it is that .dproj, an .lpr with an
/// .lpi beside it that .lpi; else `path`.
std::string ProjectFileToOpen(const std::string& path);

} // namespace workbench
