// SPDX-License-Identifier: Apache-2.0
// The one way a batch runs, whatever it does to its files (Batch.cpp has the
// three directions: encrypt, decrypt, check).  The runner walks the files in
// their order: it asks the front end to start each one, has the direction
// decide it (its checks, its questions, the job it prepares), runs the job on
// the caller's thread or on a worker, reports the result in the file's turn
// and stops on a cancel.  While a file runs on a worker the runner looks at
// the files after it and hands those that need no question to the workers
// too, at most kAhead ahead.
//
// Workers never wait on the front end: a file's progress goes into atomics
// of its task, and a stop into one flag the workers read at every piece.
// The caller's thread polls them while it waits for the file in its turn,
// passes the progress on to the front end and asks it about a cancel.
//
// A direction (the Policy) supplies:
//   using Job;                           what one file's work needs
//   BatchStep Step(size_t i);            the front end's line for file i
//   bool Alongside(size_t i);            file i may run on a worker
//   Decision Decide(size_t i, Entry<Job>& e, bool inTurn, const std::deque<Entry<Job>>& window);
//                                        checks and prepares file i: in its turn it may ask the
//                                        front end; ahead of it Wait means it must wait for its
//                                        turn.  It reads only the entries' names, never their jobs
//   void Queued(Job&);                   on the caller's thread, before a worker gets the job
//   void Work(Job&, ProgressObserver*, const EngineOptions&) const;  the engine's work, on any thread
//   void Cancel(Job&) const;             instead of Work once the batch stopped
//   Outcome Finish(Entry<Job>&, bool cut);  the result of a file that ran (Cancelled: the cut);
//                                        `cut`: the front end cancelled in the file's turn while it
//                                        ran on a worker, which may have finished it meanwhile
//   void Report(size_t i, Entry<Job>&, const Outcome& result);
//   void Between();                      after each reported file
//   void Drop(const std::deque<Entry<Job>>& window);  after a stop: the files on their way
//   void Close();                        after the last file
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <wx/string.h>

#include "core/vault/Batch.h"
#include "core/vault/Pipeline.h"
#include "core/vault/VaultFile.h"

namespace fx {
namespace batch {

// Files from this size on run on worker threads, as many at once as there
// are processors.  Smaller ones run in their turn on the batch's own thread
// (handing one to a thread would cost about as much as the file), unless a
// big one runs anyway.
constexpr uint64_t kAlongsideFrom = 256 * 1024;
// How many files may be on their way (looked at, running or finished) from
// the one whose turn it is on; each may hold an open output.
constexpr size_t kAhead = 32;
// How often the batch's thread passes the progress on and looks at the
// cancel while workers run.  The window's thread handles its events (a
// repaint, Cancel, a screen reader's questions) only then, so it is often.
constexpr auto kPoll = std::chrono::milliseconds(4);

class Lanes;

// The engine's work on one file, for a worker, and what the worker reports
// of it.  The progress is only stored: the batch's thread reads it.
struct Task {
    explicit Task(Lanes& lanes);
    std::function<void(ProgressObserver&, const EngineOptions&)> work;
    std::function<void()> skip;   // instead of the work once the batch stopped: the file is cancelled
    bool helpers = false;         // the engine may add a thread of its own for the file's chain
    std::atomic<bool> begun{false};
    std::atomic<uint64_t> range{0};
    std::atomic<uint64_t> reached{0};   // the last value reported
    bool ended = false;                 // under the lanes' lock

    class Progress : public ProgressObserver {
    public:
        Progress(Lanes& lanes, Task& task) : lanes_(lanes), task_(task) {}
        void Begin(uint64_t range) override;
        bool Update(uint64_t value) override;
        void End() override {}
        bool Cancelled() override;

    private:
        Lanes& lanes_;
        Task& task_;
    };
    Progress progress;
};

// One worker thread per processor, started with the first task, taking the
// tasks in the order they were queued.  On every way out the tasks are
// stopped and the threads joined.
class Lanes {
public:
    Lanes() = default;
    ~Lanes();
    Lanes(const Lanes&) = delete;
    Lanes& operator=(const Lanes&) = delete;

    std::shared_ptr<Task> NewTask() { return std::make_shared<Task>(*this); }
    // The tasks queued or running now.
    size_t Open();
    // The small files' buffers, for every file of the batch.
    BufferPool& Pool() { return pool_; }
    void Queue(std::shared_ptr<Task> task);
    // Queued tasks are skipped, running ones cancelled at their next piece.
    void Stop() { stop_.store(true); }
    bool Stopping() const { return stop_.load(); }
    // Stops the batch and returns when every task has ended.
    void Drain();
    // Waits for `task`, the file in its turn, while `more` hands further
    // files to the workers.  The front end's observer gets the file's
    // progress and is asked about a cancel, which stops every worker.
    void Await(Task& task, ProgressObserver* front, const std::function<void()>& more);

private:
    void Start();
    void Serve();
    void Run(Task& task);

    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::condition_variable work_, ended_;
    std::deque<std::shared_ptr<Task>> queue_;
    size_t open_ = 0;        // queued or running
    BufferPool pool_;
    bool quit_ = false;
    bool started_ = false;   // the caller's alone
    std::vector<std::thread> threads_;
};

// The replace question's answers so far: asked file by file until an
// answer "to all" (or the caller's consent) holds for the rest.
class ReplaceAnswers {
public:
    explicit ReplaceAnswers(bool all) : all_(all ? Reply::YesToAll : Reply::Yes) {}

    bool YesToAll() const { return all_ == Reply::YesToAll; }
    bool NoToAll() const { return all_ == Reply::NoToAll; }
    // Whether to replace the file the question concerns; Refused (ferroxctl
    // without consent) comes back as it is for the caller to count.
    [[nodiscard]] Reply Decide(BatchFront& front, const Outcome& question);

private:
    Reply all_;  // YesToAll, NoToAll, or Yes: ask
};

// What a batch counts as it goes.
struct Tally {
    explicit Tally(BatchFront& f) : front(f) {}
    BatchResult result;
    size_t started = 0;
    BatchFront& front;

    void Fail(const wxString& name, const Outcome& why)
    {
        result.failed.push_back({name, why});
        front.Failed(result.failed.back());
    }
    void Done(const wxString& name)
    {
        ++result.done;
        front.Done(name);
    }
    // A file the engine cancelled counts as not started: nothing of it remains.
    void Cut(const Outcome& outcome)
    {
        --started;
        result.stopped = true;
        result.cut = outcome;
    }
    BatchResult Finish(size_t total)
    {
        result.notStarted = total - started;
        return result;
    }
};

// A file of a batch from being looked at to being reported.
template <typename Job>
struct Entry {
    enum class State { Open, Refused, Skipped, Running };
    State state = State::Open;   // Open: decided in its turn, with the front end
    Outcome refusal;             // Refused, Skipped
    wxString name;               // the name its output takes, once it has a job
    // Running: its job, done here or on a worker (task).  The entry owns
    // it; from the task's queueing to its end only the worker touches it,
    // and the batch's thread again once Await or Drain saw the task end.
    std::unique_ptr<Job> job;
    std::shared_ptr<Task> task;
};

enum class Decision {
    Wait,      // ahead of its turn only: the file needs its turn (a question, a name on its way)
    Decided,   // refused, skipped, or its result known without running
    Run,       // its job is ready to run
};

// Runs the files 0 .. total-1 of `policy` with `front`; `tally` counts.
template <typename Policy>
class Runner {
public:
    using Job = typename Policy::Job;
    using E = Entry<Job>;

    Runner(Policy& policy, BatchFront& front, Tally& tally, size_t total)
        : policy_(policy), front_(front), tally_(tally), total_(total)
    {
    }

    void Run()
    {
        for (size_t i = 0; i < total_; ++i) {
            if (window_.empty()) {
                window_.emplace_back();
                next_ = i + 1;
            }
            E& e = window_.front();
            const BatchStep step = policy_.Step(i);
            if (lanes_.Stopping() || !front_.StartFile(step)) {
                tally_.result.stopped = true;
                break;
            }
            ++tally_.started;
            if (e.state == E::State::Open && policy_.Decide(i, e, true, window_) == Decision::Run) {
                e.state = E::State::Running;
                if (policy_.Alongside(i))
                    Dispatch(i, e);
                else
                    policy_.Work(*e.job, front_.Progress(), EngineOptions{false, &lanes_.Pool()});
            }
            if (e.state != E::State::Running) {
                if (e.state == E::State::Skipped)
                    ++tally_.result.skipped;
                else
                    tally_.Fail(step.name, e.refusal);
                front_.FinishFile();
                window_.pop_front();
                continue;
            }
            if (e.task)
                lanes_.Await(*e.task, front_.Progress(), [&]() { FillAhead(i); });
            // A stop now came in this file's turn: it cuts this file.
            const Outcome result = policy_.Finish(e, e.task && lanes_.Stopping());
            front_.FinishFile();
            if (result.cancelled()) {
                tally_.Cut(result);
                break;
            }
            policy_.Report(i, e, result);
            window_.pop_front();
            policy_.Between();
        }
        // The workers go first, so that no task outlives its file.
        lanes_.Drain();
        policy_.Drop(window_);
        window_.clear();
        policy_.Close();
        front_.End();
    }

private:
    void Dispatch(size_t i, E& e)
    {
        e.state = E::State::Running;
        policy_.Queued(*e.job);
        e.task = lanes_.NewTask();
        Job* const job = e.job.get();
        const Policy& policy = policy_;
        e.task->work = [&policy, job](ProgressObserver& progress, const EngineOptions& options) {
            policy.Work(*job, &progress, options);
        };
        e.task->skip = [&policy, job]() { policy.Cancel(*job); };
        // A big file runs fastest with a thread for its chain beside it: it
        // gets one while the processors hold two threads for every file
        // running (this one among them); beyond that each file has one
        // thread, as the chain would only compete with the other files.  The
        // batch's last file may run alone at the end.
        e.task->helpers = i + 1 == total_ || 2 * (lanes_.Open() + 1) <= Processors();
        lanes_.Queue(e.task);
    }

    // While file `i` runs: the files from next_ on that can go to the
    // workers, in order, at most kAhead ahead; small ones only beside a big one.
    void FillAhead(size_t i)
    {
        while (next_ < total_ && next_ - i < kAhead && !lanes_.Stopping()) {
            if (!policy_.Alongside(i) && !policy_.Alongside(next_))
                return;
            E e;
            const Decision decision = policy_.Decide(next_, e, false, window_);
            if (decision == Decision::Wait)
                return;
            if (decision == Decision::Run)
                Dispatch(next_, e);
            window_.push_back(std::move(e));
            ++next_;
        }
    }

    Policy& policy_;
    BatchFront& front_;
    Tally& tally_;
    const size_t total_;
    // The files from the one in its turn up to next_; declared before the
    // lanes, so that the workers are joined before the jobs go.
    std::deque<E> window_;
    size_t next_ = 0;
    Lanes lanes_;
};

} // namespace batch
} // namespace fx
