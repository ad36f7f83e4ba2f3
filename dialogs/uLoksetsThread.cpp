// The finder's background search: the walk of the search engine on a thread of its own, then the
// two completion steps on the main thread.
#include "uUnitFinder.h"

#include "platform/uDialogs.h"

#include <QLineEdit>

namespace lokset {

// --- The base hooks that ask the IDE ----------------------------------------------------------

void TFrmUnitFinder::GetSearchDirs(platform::TStringList& list)
{
    UnitSearchDirs(Snapshot(), IncludeBrowsingPath(), RootDir(), list);
}

void TFrmUnitFinder::AddProjectFile()
{
    AddProjectFileOf(Snapshot(), *this);
}

// --- The thread -------------------------------------------------------------------------------

TLoksetsThread::TLoksetsThread(TFrmUnitFinder* finder)
    : FFinder(finder), FWalk([this] { return Terminated(); })
{
    Start();
}

// The body uses this class's members: it ends before they go, not only in the base's destructor.
TLoksetsThread::~TLoksetsThread()
{
    Terminate();
    WaitFor();
}

void TLoksetsThread::Execute()
{
    try {
        if (!FWalk.Run(*FFinder, FFinder->Snapshot()))
            return;
        // The list is put in order here, so that the refilter below and the keys typed after it
        // only scan it.
        FFinder->SettleResults();
        Synchronize([this] {
            if (FFinder->SelectedCount() > 0)
                return;
            // What the user typed, without a completed tail.
            const QLineEdit* edit = FFinder->edUnitName;
            const int typed =
                edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition();
            FFinder->MatchText(edit->text().left(typed).toUtf8().toStdString());
        });
        Synchronize([this] {
            FFinder->setWindowTitle(QString::fromStdString(FFinder->CompletedCaption()));
        });
    } catch (const std::exception& e) {
        ShowError(e.what());
    } catch (...) {
        ShowError("Unknown error");
    }
}

void TLoksetsThread::ShowError(const std::string& message)
{
    // The box is shown on the main thread while this thread waits for it to be closed.
    try {
        Synchronize([&message] {
            platform::MessageBox(message, "Lokset Thread",
                                 platform::MB_OK | platform::MB_ICONERROR);
        });
    } catch (...) {
    }
}

} // namespace lokset
