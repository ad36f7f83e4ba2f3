#include "uThreads.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <condition_variable>
#include <exception>
#include <mutex>

namespace platform {

// Shared with the events posted to the main thread, which may run after the thread object is
// gone: they then find nothing to do.
struct TThread::TSyncState {
    std::mutex Lock;
    std::condition_variable Changed;
    const std::function<void()>* Pending = nullptr; // the step the body waits on
    bool Running = false;                           // the main thread is inside that step
    bool Done = false;
    std::exception_ptr Error;
    bool Finished = false;

    // Main thread. Runs the pending step unless there is none or it already runs (a nested event
    // loop of the step itself).
    void RunPending(std::unique_lock<std::mutex>& lock)
    {
        if (!Pending || Running)
            return;
        const std::function<void()>* step = Pending;
        Running = true;
        lock.unlock();
        std::exception_ptr error;
        try {
            (*step)();
        } catch (...) {
            error = std::current_exception();
        }
        lock.lock();
        Running = false;
        Pending = nullptr;
        Error = error;
        Done = true;
        Changed.notify_all();
    }
};

TThread::TThread() : FState(std::make_shared<TSyncState>()) {}

TThread::~TThread()
{
    if (FThread.joinable()) {
        Terminate();
        WaitFor();
    }
}

void TThread::Start()
{
    FThread = std::thread([this, state = FState] {
        try {
            Execute();
        } catch (...) {
        }
        std::lock_guard lock(state->Lock);
        state->Finished = true;
        state->Changed.notify_all();
    });
}

void TThread::WaitFor()
{
    {
        std::unique_lock lock(FState->Lock);
        for (;;) {
            if (FState->Pending && !FState->Running)
                FState->RunPending(lock);
            else if (FState->Finished)
                break;
            else
                FState->Changed.wait(lock);
        }
    }
    if (FThread.joinable())
        FThread.join();
}

void TThread::Synchronize(const std::function<void()>& step)
{
    std::unique_lock lock(FState->Lock);
    FState->Pending = &step;
    FState->Done = false;
    FState->Error = nullptr;
    // Wakes a WaitFor of the main thread, or else its event loop.
    FState->Changed.notify_all();
    if (QCoreApplication* app = QCoreApplication::instance()) {
        std::weak_ptr<TSyncState> weak = FState;
        QMetaObject::invokeMethod(
            app,
            [weak] {
                if (std::shared_ptr<TSyncState> state = weak.lock()) {
                    std::unique_lock stepLock(state->Lock);
                    state->RunPending(stepLock);
                }
            },
            Qt::QueuedConnection);
    }
    FState->Changed.wait(lock, [this] { return FState->Done; });
    if (std::exception_ptr error = std::exchange(FState->Error, nullptr))
        std::rethrow_exception(error);
}

} // namespace platform
