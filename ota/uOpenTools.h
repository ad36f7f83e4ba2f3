#pragma once
// The Open Tools contract: the services a host offers an add-in, the objects they hand out, and
// the interfaces an add-in implements. Every operation here is all the add-in may use of its host.
//
// Conventions: results are counted references (`TComPtr`) that the caller holds; arguments are
// borrowed. Texts are 8-bit strings. Offsets are 0-based character offsets into a whole editor
// buffer as its reader serves it (CR LF line ends). Everything is called on the host's main thread
// unless an operation says otherwise.

#include "uExport.h"
#include "uInterface.h"

#include <cstdint>
#include <string>
#include <vector>

class QImage;
class QMenuBar;

namespace vcl {
class TActionList;
}

namespace ota {

// --- Interfaces an add-in implements ----------------------------------------------------------

struct IOTANotifier : IInterface {
    using Base = IInterface;
    static constexpr TGUID IID = StringToGUID("{F17A7BCF-E07D-11D1-AB0B-00C04FB16FB3}");
    virtual void AfterSave() = 0;
    virtual void BeforeSave() = 0;
    virtual void Destroyed() = 0;
    virtual void Modified() = 0;
};

enum TWizardStateFlag : uint8_t { wsEnabled = 1, wsChecked = 2 };
using TWizardState = uint8_t; // a set of TWizardStateFlag

struct IOTAWizard : IOTANotifier {
    using Base = IOTANotifier;
    static constexpr TGUID IID = StringToGUID("{B75C0CE0-EEA6-11D1-9504-00608CCBF153}");
    virtual std::string GetIDString() = 0;
    virtual std::string GetName() = 0;
    virtual TWizardState GetState() = 0;
    virtual void Execute() = 0;
};

/// Key code in the low byte; Shift 0x2000, Ctrl 0x4000, Alt 0x8000.
using TShortCut = uint16_t;
constexpr TShortCut scShift = 0x2000;
constexpr TShortCut scCtrl = 0x4000;
constexpr TShortCut scAlt = 0x8000;

/// A keystroke handler of a binding; the add-in passes none and names a menu item instead.
using TKeyBindingProc = void (*)(void* context, TShortCut key, int& bindingResult);

struct IOTAKeyBindingServices : IInterface {
    using Base = IInterface;
    static constexpr TGUID IID = StringToGUID("{F9D64729-933F-4CA3-8F9A-3C731BCCA71E}");
    /// Binds `keys`; with no handler, pressing them runs the main-menu item named `menuItemName`.
    virtual bool AddKeyBinding(const std::vector<TShortCut>& keys, TKeyBindingProc handler,
                               void* context, int32_t flags, const std::string& keyboard,
                               const std::string& menuItemName) = 0;
};

enum TBindingType : int32_t { btComplete = 0, btPartial = 1 };

struct IOTAKeyboardBinding : IOTANotifier {
    using Base = IOTANotifier;
    static constexpr TGUID IID = StringToGUID("{F8CAF8D7-D263-11D2-ABD8-00C04FB16FB3}");
    virtual TBindingType GetBindingType() = 0;
    virtual std::string GetDisplayName() = 0;
    virtual std::string GetName() = 0;
    virtual void BindKeyboard(IOTAKeyBindingServices* bindingServices) = 0;
};

// --- Objects the services hand out ------------------------------------------------------------

/// A character position: 0-based character index in a line, 1-based line.
struct TOTACharPos {
    int32_t CharIndex = 0;
    int32_t Line = 0;
};

/// An edit position as displayed: 1-based column (tabs expanded), 1-based line.
struct TOTAEditPos {
    int32_t Col = 0;
    int32_t Line = 0;
};

struct IOTAEditReader : IInterface {
    using Base = IInterface;
    static constexpr TGUID IID = StringToGUID("{0D402715-9BAC-4C8A-9CD6-BE48AE0B1C7E}");
    /// Copies up to `count` bytes of the buffer from `position` into `buffer`; returns how many
    /// (fewer at the end of the text, 0 past it).
    virtual int32_t GetText(int32_t position, char* buffer, int32_t count) = 0;
};

/// Edits a buffer front to back. Offsets are those of the buffer as it was when the writer was
/// created; the writer's changes show in the buffer at once and form one undo step, closed when
/// the writer is released.
struct IOTAEditWriter : IInterface {
    using Base = IInterface;
    static constexpr TGUID IID = StringToGUID("{8723CE7E-9D92-4E2A-A928-C624CF13C95B}");
    /// Keeps the text up to `position` and moves the writer there.
    virtual void CopyTo(int32_t position) = 0;
    /// Drops the text from the writer's place up to `position`.
    virtual void DeleteTo(int32_t position) = 0;
    /// Writes a NUL-terminated text at the writer's place; lone CR or LF become CR LF.
    virtual void Insert(const char* text) = 0;
    /// The writer's place, in the buffer as it was before the writer's changes.
    virtual TOTACharPos GetCurrentPos() = 0;
};

struct IOTAEditor : IInterface {
    using Base = IInterface;
    static constexpr TGUID IID = StringToGUID("{F17A7BD0-E07D-11D1-AB0B-00C04FB16FB3}");
    virtual std::string GetFileName() = 0;
    /// Brings the editor to the front.
    virtual void Show() = 0;
};

struct IOTASourceEditor : IOTAEditor {
    using Base = IOTAEditor;
    static constexpr TGUID IID = StringToGUID("{5D965803-8147-4D32-B8C5-712F6DDCF98E}");
    virtual TComPtr<IOTAEditReader> CreateReader() = 0;
    virtual TComPtr<IOTAEditWriter> CreateUndoableWriter() = 0;
};

struct IOTABufferOptions : IInterface {
    using Base = IInterface;
    static constexpr TGUID IID = StringToGUID("{59D8D72E-4DFA-4C7C-B841-80CB5B296123}");
    virtual int32_t GetRightMargin() = 0;
};

struct IOTAEditView : IInterface {
    using Base = IInterface;
    static constexpr TGUID IID = StringToGUID("{323187EF-829A-4CB9-B657-80BC79EFD208}");
    virtual TOTAEditPos GetCursorPos() = 0;
    /// With `editPosToCharPos` converts `editPos` into `charPos`, otherwise the reverse.
    virtual void ConvertPos(bool editPosToCharPos, TOTAEditPos& editPos, TOTACharPos& charPos) = 0;
    /// The buffer offset of a character position.
    virtual int32_t CharPosToPos(TOTACharPos charPos) = 0;
    /// Moves the cursor to `pos` (a 1-based column and line) and brings it into view.
    virtual void SetCursorPos(const TOTAEditPos& pos) = 0;
};

/// An edit buffer is always a source editor.
struct IOTAEditBuffer : IOTASourceEditor {
    using Base = IOTASourceEditor;
    static constexpr TGUID IID = StringToGUID("{EB6465CE-D901-43C4-AB69-240A7400B9AA}");
    virtual TComPtr<IOTABufferOptions> GetBufferOptions() = 0;
    virtual TComPtr<IOTAEditView> GetTopView() = 0;
};

/// Named option values as text ("LibraryPath", "UnitDir", ...); an unknown name gives "".
struct IOTAOptions : IInterface {
    using Base = IInterface;
    static constexpr TGUID IID = StringToGUID("{5DB6C767-74B2-4074-ADD8-7A4E4017B8A1}");
    virtual std::string GetOptionValue(const std::string& name) = 0;
};

struct IOTAEnvironmentOptions : IOTAOptions {
    using Base = IOTAOptions;
    static constexpr TGUID IID = StringToGUID("{F1293833-45E5-48CF-8DA9-AE50283999A7}");
};

struct IOTAProjectOptions : IOTAOptions {
    using Base = IOTAOptions;
    static constexpr TGUID IID = StringToGUID("{4CE49BF0-B672-4D91-9C0E-0E35DC381F7F}");
};

struct IOTAModule : IInterface {
    using Base = IInterface;
    static constexpr TGUID IID = StringToGUID("{1BD3C6E1-EAFF-4CF2-A87F-B0EA019DAD00}");
    virtual std::string GetFileName() = 0;
    virtual int32_t GetModuleFileCount() = 0;
    /// The editors of the module's files, the source first (a unit's form file is the second).
    virtual TComPtr<IOTAEditor> GetModuleFileEditor(int32_t index) = 0;
    /// With `changeName`, asks the user for a new name (save-as) and saves all the module's files
    /// under it; `forceSave` saves even an unmodified module. False on cancel or failure.
    virtual bool Save(bool changeName, bool forceSave) = 0;
};

/// One file of a project.
struct IOTAModuleInfo : IInterface {
    using Base = IInterface;
    static constexpr TGUID IID = StringToGUID("{36FE6282-7D7D-4D0F-AED5-600C88DBE80B}");
    /// The entry's file name; may be empty.
    virtual std::string GetFileName() = 0;
    /// Opens the file as a module of the host (or finds it open); raises when the file cannot be
    /// read (missing, binary, too large).
    virtual TComPtr<IOTAModule> OpenModule() = 0;
};

struct IOTAProject : IOTAModule {
    using Base = IOTAModule;
    static constexpr TGUID IID = StringToGUID("{9DE41058-25C3-4544-9200-D885B069233B}");
    virtual int32_t GetModuleCount() = 0;
    virtual TComPtr<IOTAModuleInfo> GetModule(int32_t index) = 0;
    virtual TComPtr<IOTAProjectOptions> GetProjectOptions() = 0;
};

struct IOTAProjectGroup : IOTAModule {
    using Base = IOTAModule;
    static constexpr TGUID IID = StringToGUID("{F17A7BCB-E07D-11D1-AB0B-00C04FB16FB3}");
    virtual TComPtr<IOTAProject> GetActiveProject() = 0;
};

// --- Services, found by GUID through BorlandIDEServices ---------------------------------------

struct IOTAWizardServices : IInterface {
    using Base = IInterface;
    static constexpr TGUID IID = StringToGUID("{B75C0CE3-EEA6-11D1-9504-00608CCBF153}");
    virtual int32_t AddWizard(IOTAWizard* wizard) = 0;
    virtual void RemoveWizard(int32_t index) = 0;
};

struct IOTAKeyboardServices : IInterface {
    using Base = IInterface;
    static constexpr TGUID IID = StringToGUID("{F8CAF8D5-D263-11D2-ABD8-00C04FB16FB3}");
    /// Registers a binding; the host calls its `BindKeyboard` at a time of its choosing.
    virtual int32_t AddKeyboardBinding(IOTAKeyboardBinding* binding) = 0;
    virtual void RemoveKeyboardBinding(int32_t index) = 0;
};

/// The services that hand out widgets.
struct INTAServices : IInterface {
    using Base = IInterface;
    static constexpr TGUID IID = StringToGUID("{26B056B7-FB49-41BC-A8C2-151DE1EBF465}");
    virtual vcl::TActionList* GetActionList() = 0;
    virtual QMenuBar* GetMainMenu() = 0;
    /// Adds `bitmap` to the host's image list, pixels of `maskColor` transparent; the image index.
    virtual int32_t AddMasked(const QImage& bitmap, uint32_t maskColor,
                              const std::string& name) = 0;
};

struct IOTAModuleServices : IInterface {
    using Base = IInterface;
    static constexpr TGUID IID = StringToGUID("{55A5E848-27FB-4880-8E7C-7F05A9802482}");
    virtual TComPtr<IOTAModule> CurrentModule() = 0;
    /// The open module of that file name (compared as the file system does), or none.
    virtual TComPtr<IOTAModule> FindModule(const std::string& fileName) = 0;
    virtual int32_t GetModuleCount() = 0;
    virtual TComPtr<IOTAModule> GetModule(int32_t index) = 0;
};

struct IOTAEditorServices : IInterface {
    using Base = IInterface;
    static constexpr TGUID IID = StringToGUID("{BE733055-5ED8-45B4-BAB1-19C46C237408}");
    /// The edit buffer in front, or none.
    virtual TComPtr<IOTAEditBuffer> GetTopBuffer() = 0;
};

struct IOTAActionServices : IInterface {
    using Base = IInterface;
    static constexpr TGUID IID = StringToGUID("{F17A7BC9-E07D-11D1-AB0B-00C04FB16FB3}");
    virtual bool OpenFile(const std::string& fileName) = 0;
    /// Opens a project or project group; `newGroup` closes the open group first.
    virtual bool OpenProject(const std::string& projectName, bool newGroup) = 0;
};

struct IOTAMessageServices : IInterface {
    using Base = IInterface;
    static constexpr TGUID IID = StringToGUID("{29E893DB-DD9A-4CEA-B2EE-57532E01A9B9}");
    /// One line in the message view; `line` and `column` are 1-based, 0 for none.
    virtual void AddToolMessage(const std::string& fileName, const std::string& messageText,
                                const std::string& prefixText, int32_t line, int32_t column) = 0;
};

struct IOTAServices : IInterface {
    using Base = IInterface;
    static constexpr TGUID IID = StringToGUID("{17A48937-2C9C-4543-AB6D-2CF13BAE544B}");
    /// May be called from a worker thread.
    virtual TComPtr<IOTAEnvironmentOptions> GetEnvironmentOptions() = 0;
};

// --- The service object -----------------------------------------------------------------------

/// The host's service object, answering a query for each service it offers; none before the host
/// has set it. Shared by the host and every add-in it loads.
OTA_API IInterface* BorlandIDEServices();
/// Set by the host (and by tests standing in for one); the host keeps the object alive.
OTA_API void SetBorlandIDEServices(IInterface* services);

/// The service `T` of BorlandIDEServices; raises `EIntfCastError` when the host lacks it.
template <class T>
TComPtr<T> Service()
{
    return As<T>(BorlandIDEServices());
}

/// The entry point an add-in exports as INITWIZARD0001. The host passes its service object; the
/// add-in stores its terminate procedure and returns true once it has registered itself.
using TWizardRegisterProc = bool (*)(IOTAWizard* wizard);
using TWizardTerminateProc = void (*)();
using TWizardInitProc = bool (*)(IInterface* borlandIDEServices, TWizardRegisterProc registerProc,
                                 TWizardTerminateProc& terminate);
constexpr const char* WizardEntryPoint = "INITWIZARD0001";

} // namespace ota
