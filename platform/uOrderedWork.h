// Items done on several threads, their results handed on in the items' order.
#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {

/// The machine's processors; 1 when it cannot tell.
inline unsigned ProcessorCount()
{
    return std::max(1u, std::thread::hardware_concurrency());
}

/// Calls work(i) for every i in [0, count) on up to `threads` threads (the calling one among
/// them when threads is 1), and deliver(i) on the calling thread for i = 0, 1, ... in order,
/// each as soon as work(i) has returned: output can stream while later items are still being
/// done. work must be safe to call from several threads at once for different items; what it
/// writes for item i may be read by deliver(i). Neither may throw.
template <class TWork, class TDeliver>
void RunInOrder(size_t count, unsigned threads, TWork work, TDeliver deliver)
{
    threads = static_cast<unsigned>(std::min<size_t>(std::max(threads, 1u), count));
    if (threads <= 1) {
        for (size_t i = 0; i < count; ++i) {
            work(i);
            deliver(i);
        }
        return;
    }
    std::atomic<size_t> next{0};
    std::mutex lock;
    std::condition_variable finished;
    std::vector<char> done(count, 0);
    auto worker = [&] {
        for (size_t i; (i = next.fetch_add(1)) < count;) {
            work(i);
            {
                const std::lock_guard<std::mutex> guard(lock);
                done[i] = 1;
            }
            finished.notify_all();
        }
    };
    std::vector<std::thread> pool;
    pool.reserve(threads);
    for (unsigned t = 0; t < threads; ++t)
        pool.emplace_back(worker);
    for (size_t i = 0; i < count; ++i) {
        {
            std::unique_lock<std::mutex> guard(lock);
            finished.wait(guard, [&] { return done[i] != 0; });
        }
        deliver(i);
    }
    for (std::thread& t : pool)
        t.join();
}

} // namespace platform
