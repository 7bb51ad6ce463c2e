#include "completion_thread.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace vistra::bench
{
namespace
{

class CompletionThread
{
public:
    ~CompletionThread()
    {
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        queued.notify_all();
        if (worker.joinable())
            worker.join();
    }

    void queue(std::function<void()> handler)
    {
        {
            std::lock_guard lock(mutex);
            handlers.push_back(std::move(handler));
            if (!worker.joinable())
                worker = std::thread([this] { run(); });
        }
        queued.notify_one();
    }

private:
    void run()
    {
        std::unique_lock lock(mutex);
        while (true)
        {
            queued.wait(lock, [this] { return stopping || !handlers.empty(); });
            if (handlers.empty())
                return;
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
    bool stopping = false;
    std::thread worker;
};

CompletionThread& completionThread()
{
    static CompletionThread instance;
    return instance;
}

} // namespace

void queueCompletion(std::function<void()> handler)
{
    completionThread().queue(std::move(handler));
}

} // namespace vistra::bench
