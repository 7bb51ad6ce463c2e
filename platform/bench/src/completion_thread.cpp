#include "completion_thread.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace vistra::bench
{
namespace
{

// Lives as long as the process: opens may be closed, and so transfers end, while other libraries' static
// objects are destroyed at exit. The thread is detached and waits for handlers until the process ends.
class CompletionThread
{
public:
    void queue(std::function<void()> handler)
    {
        {
            std::lock_guard lock(mutex);
            handlers.push_back(std::move(handler));
            if (!started)
            {
                std::thread([this] { run(); }).detach();
                started = true;
            }
        }
        queued.notify_one();
    }

private:
    [[noreturn]] void run()
    {
        std::unique_lock lock(mutex);
        while (true)
        {
            queued.wait(lock, [this] { return !handlers.empty(); });
            std::function<void()> handler = std::move(handlers.front());
            handlers.pop_front();
            lock.unlock();
            try
            {
                handler();
            }
            catch (...)
            {
                // A handler's failure is its own; the next handlers still run.
            }
            lock.lock();
        }
    }

    std::mutex mutex;
    std::condition_variable queued;
    std::deque<std::function<void()>> handlers;
    bool started = false;
};

CompletionThread& completionThread()
{
    static CompletionThread* const instance = new CompletionThread;
    return *instance;
}

} // namespace

void queueCompletion(std::function<void()> handler)
{
    completionThread().queue(std::move(handler));
}

} // namespace vistra::bench
