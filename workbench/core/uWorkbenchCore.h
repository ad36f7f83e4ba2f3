#pragma once
// The workbench without widgets: the host side of the Open Tools contract. It opens files,
// units, projects and project groups as modules, keeps their edit buffers, saves them (atomically,
// keeping permissions), records tool messages and registered wizards, and answers the service
// queries of add-ins. The Qt shell draws it; the command-line tool runs add-in code on it.
//
// One core per process at a time, used on the main thread, except where an operation says
// otherwise: the environment options, the module list and the projects' entries may be read from
// a worker thread (the add-in's search thread does) while the main thread runs a modal dialog.

#include "uEditBuffer.h"
#include "uExport.h"

#include "ota/uOpenTools.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace workbench {

struct TCoreOptions {
    /// The editors' right margin.
    int32_t RightMargin = 80;
    /// Environment options "LibraryPath" and "BrowsingPath": directories separated by ";".
    std::string LibraryPath, BrowsingPath;
    /// What $(BDS) stands for: the directory above the workbench's bin.
    std::string BdsRoot;
};

struct TToolMessage {
    std::string FileName, Text, Prefix;
    int32_t Line = 0, Column = 0;
};

/// What a module is; the file's extension decides (compared without regard to case).
enum class TModuleKind : uint8_t {
    mkText,         ///< any other file: one editor
    mkUnit,         ///< .pas: the source, and its .dfm when one lies beside it
    mkProject,      ///< .dpr, .dpk, .dproj, .bdsproj
    mkProjectGroup, ///< .bpg, .groupproj, .bdsgroup, and the default group
};

/// The answer to "Save changes to X?" about modified modules that are about to be closed.
enum class TCloseAnswer : uint8_t {
    caYes,    ///< save it, then close it
    caNo,     ///< close it, its changes dropped
    caCancel, ///< close nothing, and stop what was to close it
};

/// The answer to "X has changed on disk. Reload it and lose your changes, or keep yours?".
enum class TDiskChangeAnswer : uint8_t {
    daReload,   ///< the buffer takes the file's text (one undo step: Undo brings back the old)
    daKeepMine, ///< the buffer keeps its text and stays modified; a save writes it over the file
};

class TCoreImpl;

class WORKBENCH_CORE_API TWorkbenchCore {
public:
    explicit TWorkbenchCore(TCoreOptions options = {});
    /// Closes every module, releases the registered wizards and added services, and clears
    /// BorlandIDEServices if it still points at this core. Contract objects that an add-in still
    /// holds stay valid but answer none / false from then on.
    ~TWorkbenchCore();
    TWorkbenchCore(const TWorkbenchCore&) = delete;
    TWorkbenchCore& operator=(const TWorkbenchCore&) = delete;

    /// The service object: answers IOTAModuleServices, IOTAEditorServices, IOTAActionServices,
    /// IOTAMessageServices, IOTAServices, IOTAWizardServices and whatever AddService added; a
    /// query for anything else fails. Owned by the core (borrowed pointer).
    ota::IInterface* Services();
    /// ota::SetBorlandIDEServices(Services()).
    void InstallAsBorlandIDEServices();
    /// Makes the service object answer `iid` with `service` (kept as a counted reference until
    /// the core is destroyed). The shell adds INTAServices, IOTAKeyboardServices, ... this way.
    void AddService(const ota::TGUID& iid, ota::IInterface* service);

    // --- Modules -------------------------------------------------------------------------------
    /// Opens a file as a module (unit, project, group or text). A project or group not open yet
    /// opens as OpenProject with the new-group flag opens it. A file already open gives its
    /// module. A .dpr with a .dproj of its name beside it opens as that .dproj (here, in
    /// OpenProject and in a group). None with `error` set on failure.
    ota::TComPtr<ota::IOTAModule> OpenFile(const std::string& path, std::string* error = nullptr);
    /// Opens a project or project group; `newGroup` closes the open project group (and its
    /// projects) first, so the project lands in a new default group. A project already open
    /// moves into a new default group the same way (its module and edits kept), unless it is
    /// the only project of a default group already; an open group only comes to the front.
    /// Opening a group closes the open one too. Before anything is closed, each modified module
    /// to close goes through the close question. False with `error` set (nothing closed then).
    bool OpenProject(const std::string& path, bool newGroup, std::string* error = nullptr);
    /// A module that is not on disk yet (the shell's New Unit): its text saved on first Save.
    ota::TComPtr<ota::IOTAModule> NewModule(const std::string& path, const std::string& text,
                                            std::string* error = nullptr);
    /// The open module of that file (absolute, normalised path; "" or relative paths are taken
    /// relative to the current directory), or none. A project opened from a .dproj or .bdsproj
    /// is found by its source's name too. Any thread.
    ota::TComPtr<ota::IOTAModule> FindModule(const std::string& path);
    /// Modules in opening order. Any thread.
    int32_t ModuleCount();
    ota::TComPtr<ota::IOTAModule> Module(int32_t index);
    /// Closes a module, unsaved changes dropped (the shell asks first). Closing a group closes the
    /// projects in it; the current module and top buffer fall back to none when they were its.
    void CloseModule(ota::IOTAModule* module);
    void CloseAll();
    static TModuleKind KindOf(ota::IOTAModule* module);
    /// The files of the module with unsaved changes: its editors' in their order, then a
    /// project's own file (.dproj, .lpi, ...) when a save-as of one of its units changed it.
    static std::vector<std::string> ModifiedFiles(ota::IOTAModule* module);
    /// The projects of a group in its order (the active one first), none for other modules.
    std::vector<ota::TComPtr<ota::IOTAProject>> ProjectsOf(ota::IOTAModule* group);
    /// Where `project` stands among the group's projects (0 = the active one), -1 when it is not
    /// one of them. Without copying the list: the shell asks it for each project a group opens.
    int32_t IndexInGroup(ota::IOTAModule* group, ota::IOTAModule* project);

    /// What the user works in; none allowed. OpenFile and OpenProject make the opened (or already
    /// open) module current and its source buffer the top buffer. A project is shown as
    /// IOTAEditor::Show shows its source (EditorShown goes out even when it was in front already);
    /// a group stands for its active project.
    ota::TComPtr<ota::IOTAModule> CurrentModule();
    void SetCurrentModule(ota::IOTAModule* module);
    /// The front editor's buffer; none allowed. It may belong to another module than the current.
    ota::TComPtr<ota::IOTAEditBuffer> TopBuffer();
    void SetTopBuffer(ota::IOTAEditBuffer* buffer);

    // --- Saving --------------------------------------------------------------------------------
    /// Answers the save-as question of `IOTAModule::Save(true, ...)`: the current file name in,
    /// the new full path out, nullopt = cancelled. Without a prompt the save-as is cancelled.
    void
    SetSaveAsPrompt(std::function<std::optional<std::string>(const std::string& fileName)> prompt);
    /// Asked once, with every modified module that opening a project or group would close (the
    /// group replaced and its projects; units stay open), before anything is closed: Yes saves
    /// them all first (a failed save stops the open as Cancel does, the modules not saved yet
    /// keeping their changes), No drops their changes, Cancel stops the open and leaves
    /// everything open. Without a question such a module is never dropped: the open fails with an
    /// error naming its file. Main thread.
    using TCloseQuestion =
        std::function<TCloseAnswer(const std::vector<ota::IOTAModule*>& modules)>;
    void SetCloseQuestion(TCloseQuestion question);
    /// Told why a contract `Save` failed (a cancelled save-as is no failure), whoever called it:
    /// the shell shows it, as the IDE does when a save fails under an add-in's command. The
    /// caller still gets false. Main thread.
    void SetSaveFailureReport(std::function<void(const std::string& message)> report);
    /// Told why a contract `OpenFile` or `OpenProject` failed, whoever called it: the shell shows
    /// it, as the IDE does when an add-in's command cannot open a file. The caller still gets
    /// false. Main thread.
    void SetOpenFailureReport(
        std::function<void(const std::string& fileName, const std::string& message)> report);
    /// Asked about a modified buffer whose file another program changed on disk: before a save
    /// over it, when the focus comes back, on a watch's event, and when its project is opened
    /// again. `fileName` is the file's full path. Without a question such a file is never saved
    /// over: the save fails with an error naming it. Main thread.
    using TDiskChangeQuestion = std::function<TDiskChangeAnswer(const std::string& fileName)>;
    void SetDiskChangeQuestion(TDiskChangeQuestion question);
    /// Told that a file behind a buffer was deleted on disk (outside a save: a save says so in its
    /// error). The buffer stays open, marked modified. Main thread.
    void SetDiskChangeReport(std::function<void(const std::string& message)> report);
    /// Compares the open buffers with their files on disk, those of `files` only when it is not
    /// empty (full paths, as FileName gives them): an unmodified buffer of a changed file takes
    /// its text (as one undo step), a modified one is asked about, a deleted file is reported.
    /// A file whose size, time and inode are as they were is read only with `readContent`.
    /// False, and nothing done, while a question of an earlier check or save is open: call again
    /// once it is answered. Main thread.
    bool CheckFilesOnDisk(const std::vector<std::string>& files = {}, bool readContent = false);
    /// The file of every buffer of the open modules (project files included, groups left out),
    /// each once: what a watch looks after.
    std::vector<std::string> OpenFileNames();
    /// Saves the module's files in place (even unmodified ones). Each file is compared with the
    /// disk first, content included: a file changed by another program is reloaded into an
    /// unmodified buffer (and not written), asked about for a modified one; a deleted one stops
    /// the save once, saying so (saving again writes it). False with `error` set.
    bool SaveModule(ota::IOTAModule* module, std::string* error = nullptr);
    /// Saves the module under `newPath` (relative to the module's folder; without an extension it
    /// keeps its own): all its files get the new base name, a unit's heading and the entry for
    /// it in every open project that lists it (source and .dproj) follow. Each file keeps its
    /// lines' own line ends. The old files stay. False with `error` set, and then nothing has
    /// changed, on disk or in the buffers.
    bool SaveModuleAs(ota::IOTAModule* module, const std::string& newPath,
                      std::string* error = nullptr);
    /// Saves every modified module, each compared with the disk as SaveModule does. False (with
    /// the first error) when any save failed.
    bool SaveAll(std::string* error = nullptr);
    /// The message of the last failure of an operation that has no error output (the contract's
    /// Save, OpenFile, OpenProject, OpenModule); "" after a success.
    const std::string& LastError() const;

    // --- Messages, options, wizards ------------------------------------------------------------
    const std::vector<TToolMessage>& Messages() const;
    void ClearMessages();
    /// The options, to change on the main thread while no worker reads them (SetOptions is
    /// safe at any time). The shell persists them.
    TCoreOptions& Options();
    /// Replaces the options under the lock the workers read them with. Any thread.
    void SetOptions(const TCoreOptions& options);
    /// A copy taken under that lock. Any thread.
    TCoreOptions OptionsSnapshot() const;
    /// The registered wizards, in registration order (removed ones left out).
    std::vector<ota::TComPtr<ota::IOTAWizard>> Wizards() const;
    /// Releases every wizard still registered (the shell calls it before unloading add-ins).
    void ReleaseWizards();

    // --- Observers (main thread; all optional, borrowed, removed before they die) --------------
    struct TObserver {
        virtual ~TObserver() = default;
        virtual void ModuleOpened(ota::IOTAModule*) {}
        virtual void ModuleClosed(ota::IOTAModule*) {}
        /// A close operation is over: a module's, a group's with its projects, or all; each
        /// module it closed came as ModuleClosed before.
        virtual void CloseDone() {}
        /// An editor asked to come to the front (IOTAEditor::Show, or a project's source when
        /// OpenFile or OpenProject opened the project or its group).
        virtual void EditorShown(ota::IOTAEditor*) {}
        /// An editor's cursor was set through its view (IOTAEditView::SetCursorPos).
        virtual void CursorMoved(ota::IOTAEditor*) {}
        /// A source buffer's text changed (edit, writer, undo, load).
        virtual void BufferChanged(ota::IOTAEditBuffer*) {}
        /// Any editor's text changed, form editors included.
        virtual void EditorChanged(ota::IOTAEditor*) {}
        /// An editor's modified state changed while its text did not (a save, a new module
        /// marked unsaved). Changes of the text come as EditorChanged.
        virtual void ModifiedChanged(ota::IOTAEditor*) {}
        virtual void MessageAdded(const TToolMessage&) {}
        virtual void CurrentModuleChanged(ota::IOTAModule*) {}
        virtual void TopBufferChanged(ota::IOTAEditBuffer*) {}
        /// A module's file name changed (save-as) or its project entries changed.
        virtual void ModuleRenamed(ota::IOTAModule*) {}
    };
    void AddObserver(TObserver* observer);
    void RemoveObserver(TObserver* observer);

private:
    std::unique_ptr<TCoreImpl> FImpl;
};

/// "C:\x\..\Unit1.pas" or "sub/Unit1.pas" against `baseDir`: backslashes become slashes, the
/// result is absolute and cleaned of "." and "..". An empty path stays empty.
WORKBENCH_CORE_API std::string NormalisePath(const std::string& path,
                                             const std::string& baseDir = {});

/// A path written in a file (a project's entry, a search path's piece) as the core takes it:
/// NormalisePath against `baseDir`, and for one written as a full path the path that the alias
/// set with SetWrittenPathAlias gives in its place.
WORKBENCH_CORE_API std::string ResolveWrittenPath(const std::string& path,
                                                  const std::string& baseDir);

/// For a tool that runs the core on a private copy of files (see SetReadThrough): `alias` gives,
/// for a clean full path written in a file, the path in the copy that stands for it ("" for the
/// path itself), so that an entry naming a copied file by its real full path names the copy.
/// Empty: none. Set while no other thread uses the core.
WORKBENCH_CORE_API void SetWrittenPathAlias(std::function<std::string(const std::string&)> alias);

/// What $(BDS) stands for when the workbench runs as `executablePath`: its folder's parent
/// ("/opt/tessaly/bin/workbench" gives "/opt/tessaly"), without a trailing separator.
WORKBENCH_CORE_API std::string BdsRootOf(const std::string& executablePath);

} // namespace workbench
