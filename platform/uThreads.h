#pragma once
// The thread class: a body run on a thread of its own, a termination flag the body polls, a wait
// for its end, and the synchronised call that runs a step on the main thread while the body
// waits. The main thread runs such steps from its event loop (the Qt application's), and also
// while it waits in WaitFor, so that a body blocked in Synchronize can always finish.

#include "uExport.h"

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace platform {

class PLATFORM_API TThread {
public:
    TThread();
    /// The body must have ended (WaitFor) before the object goes; a running one is waited for.
    virtual ~TThread();
    TThread(const TThread&) = delete;
    TThread& operator=(const TThread&) = delete;

    /// Starts the body on a new thread; called once, by the creator (main thread).
    void Start();
    /// Asks the body to end; it ends at its next check of Terminated(). Any thread.
    void Terminate() { FTerminated.store(true, std::memory_order_relaxed); }
    bool Terminated() const { return FTerminated.load(std::memory_order_relaxed); }
    /// Waits until the body has ended, running each step it hands to Synchronize meanwhile.
    /// Main thread; never from inside one of this thread's own synchronised steps.
    void WaitFor();

protected:
    /// The thread's body; an exception that leaves it is dropped (bodies catch their own).
    virtual void Execute() = 0;
    /// Runs `step` on the main thread and returns once it has run; an exception of the step is
    /// raised here again. Body only.
    void Synchronize(const std::function<void()>& step);

private:
    struct TSyncState;
    std::shared_ptr<TSyncState> FState;
    std::atomic<bool> FTerminated{false};
    std::thread FThread;
};

} // namespace platform
