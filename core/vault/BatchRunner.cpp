// SPDX-License-Identifier: Apache-2.0
#include "core/vault/BatchRunner.h"

#include <system_error>

#include "core/io/File.h"

namespace fx {
namespace batch {

// Runs a batch's tasks on worker threads while the caller's thread follows the one in its turn.
// Queue hands a task to Serve, which runs it outside the lock and marks it ended under the lock;
// until then Await polls the task's atomics and passes them to the front end. Stop sets one flag:
// a running task learns of it through its Progress, a queued one is skipped. The destructor must
// drain before it sets quit_ and joins. ReplaceAnswers stands apart and remembers an answer that
// holds for all files.
Task::Task(Lanes& lanes) : progress(lanes, *this) {}

void Task::Progress::Begin(uint64_t range)
{
    // The range goes in before the flag, so that whoever sees begun also reads the right range.
    task_.range.store(range);
    task_.begun.store(true);
}

bool Task::Progress::Update(uint64_t value)
{
    task_.reached.store(value);
    return !lanes_.Stopping();
}

bool Task::Progress::Cancelled()
{
    return lanes_.Stopping();
}

Lanes::~Lanes()
{
    Drain();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        quit_ = true;
    }
    work_.notify_all();
    for (std::thread& t : threads_)
        t.join();
}

void Lanes::Queue(std::shared_ptr<Task> task)
{
    if (!started_)
        Start();
    if (threads_.empty()) {
        // No thread could be started: the work is done here.
        Run(*task);
        std::lock_guard<std::mutex> lock(mutex_);
        task->ended = true;
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.push_back(std::move(task));
        // Counted from here, not from the start of the work, so that Drain also waits for tasks
        // still in the queue.
        ++open_;
    }
    work_.notify_one();
}

void Lanes::Drain()
{
    Stop();
    std::unique_lock<std::mutex> lock(mutex_);
    ended_.wait(lock, [&] { return open_ == 0; });
}

void Lanes::Await(Task& task, ProgressObserver* front, const std::function<void()>& more)
{
    bool shown = false;    // Begin was passed on
    uint64_t passed = 0;   // the last value passed on
    // What the worker reported since the last look: its Begin (also of a
    // file that began before its turn) and how far it got.
    const auto passOn = [&]() {
        if (!task.begun.load())
            return;
        if (!shown && front)
            front->Begin(task.range.load());
        shown = true;
        const uint64_t reached = task.reached.load();
        // Looks that read 0, 4096 and 4096 again pass on a single Update(4096).
        if (reached > passed) {
            passed = reached;
            if (front && !front->Update(reached))
                Stop();
        }
    };
    std::unique_lock<std::mutex> lock(mutex_);
    while (!task.ended) {
        // Unlocked, as `more` may queue a task, which takes this mutex, and workers need it to end
        // theirs.
        lock.unlock();
        more();
        passOn();
        if (front && !Stopping() && front->Cancelled())
            Stop();
        lock.lock();
        if (!task.ended)
            ended_.wait_for(lock, kPoll);
    }
    lock.unlock();
    // A short task can begin and end between two looks; this last one still shows its progress.
    passOn();
    if (shown && front)
        front->End();
}

void Lanes::Start()
{
    started_ = true;
    const unsigned n = Processors();
    for (unsigned i = 0; i < n; ++i) {
        try {
            threads_.emplace_back([this] { Serve(); });
        } catch (const std::system_error&) {
            break;   // as many as the system gives
        }
    }
}

void Lanes::Serve()
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        work_.wait(lock, [&] { return quit_ || !queue_.empty(); });
        // Empty here means quit_ is set: what was queued before is worked off first.
        if (queue_.empty())
            return;
        const std::shared_ptr<Task> task = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        Run(*task);
        lock.lock();
        task->ended = true;
        --open_;
        ended_.notify_all();
    }
}

size_t Lanes::Open()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return open_;
}

void Lanes::Run(Task& task)
{
    if (stop_.load())
        task.skip();
    else
        task.work(task.progress, EngineOptions{!task.helpers, &pool_});
}

Reply ReplaceAnswers::Decide(BatchFront& front, const Outcome& question)
{
    if (all_ == Reply::YesToAll || all_ == Reply::NoToAll)
        return all_ == Reply::YesToAll ? Reply::Yes : Reply::No;
    const Reply reply = front.Ask(question, true);
    // A plain Yes or No is not kept, so the next file asks again.
    if (reply == Reply::YesToAll || reply == Reply::NoToAll)
        all_ = reply;
    switch (reply) {
    case Reply::YesToAll: return Reply::Yes;
    case Reply::NoToAll: return Reply::No;
    default: return reply;
    }
}

} // namespace batch
} // namespace fx
