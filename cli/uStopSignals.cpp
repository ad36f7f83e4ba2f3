#include "cli/uStopSignals.h"

#include "cli/uRemoveTree.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <mutex>

namespace tessaly {

namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

std::atomic<pid_t> gStoppedGroup{0};

// The folders to remove, each path copied into a slot of its own: the handler never reads memory
// that the main flow may free. A slot goes Free -> Filling -> Ready, and back to Free when it is
// dropped; the handler takes a Ready one (Taken), after which a drop leaves it alone.
enum TSlotState : int { Free, Filling, Ready, Taken };
struct TFolderSlot {
    std::atomic<int> State{Free};
    char Path[PATH_MAX];
};
constexpr int kFolderSlots = 16;
TFolderSlot gFolders[kFolderSlots];

extern "C" void CleanUpAndStop(int signal)
{
    const int savedErrno = errno;
    if (const pid_t group = gStoppedGroup.load(); group > 0)
        killpg(group, SIGKILL);
    for (TFolderSlot& slot : gFolders) {
        int ready = Ready;
        if (slot.State.compare_exchange_strong(ready, Taken))
            RemoveTree(slot.Path);
    }
    errno = savedErrno;
    // The handler was reset on entry: the signal, blocked until the handler returns, then ends
    // this process as it would have without the handler.
    raise(signal);
}

void InstallOnce()
{
    static std::once_flag installed;
    std::call_once(installed, [] {
        for (int s : kStopSignals) {
            struct sigaction old {};
            if (sigaction(s, nullptr, &old) != 0 || old.sa_handler != SIG_DFL)
                continue;
            struct sigaction action {};
            action.sa_handler = CleanUpAndStop;
            action.sa_flags = SA_RESETHAND;
            sigemptyset(&action.sa_mask);
            for (int other : kStopSignals)
                sigaddset(&action.sa_mask, other); // one cleanup at a time
            sigaction(s, &action, nullptr);
        }
    });
}

} // namespace

void SetStoppedGroup(pid_t group)
{
    InstallOnce();
    gStoppedGroup = group;
}

int AddStoppedFolder(const char* path)
{
    InstallOnce();
    const size_t size = std::strlen(path);
    if (size >= PATH_MAX)
        return -1;
    for (int i = 0; i < kFolderSlots; ++i) {
        int free = Free;
        if (gFolders[i].State.compare_exchange_strong(free, Filling)) {
            std::memcpy(gFolders[i].Path, path, size + 1);
            gFolders[i].State = Ready;
            return i;
        }
    }
    return -1;
}

void DropStoppedFolder(int slot)
{
    int ready = Ready;
    if (slot >= 0 && slot < kFolderSlots)
        gFolders[slot].State.compare_exchange_strong(ready, Free);
}

} // namespace tessaly
