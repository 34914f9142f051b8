// SPDX-License-Identifier: Apache-2.0
#include "core/vault/Batch.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/io/File.h"
#include "core/io/Paths.h"
#include "core/io/TempFiles.h"

namespace fx {

namespace {

// Files from this size on run on worker threads, as many at once as there
// are processors.  Smaller ones run in their turn on the batch's own thread
// (handing one to a thread would cost about as much as the file), unless a
// big one runs anyway.
constexpr uint64_t kAlongsideFrom = 256 * 1024;
// How many files may be on their way (looked at, running or finished) from
// the one whose turn it is on; each may hold an open output.
constexpr size_t kAhead = 32;
// How often the batch's thread passes the progress on and looks at the
// cancel while workers run.
constexpr auto kPoll = std::chrono::milliseconds(50);

// Bytes of a file, 0 when it cannot be looked at.
uint64_t SizeOf(const wxString& path)
{
    struct stat st;
    return ::stat(OsPath(path).c_str(), &st) == 0 && S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0;
}

std::vector<uint64_t> Sizes(const std::vector<wxString>& paths, uint64_t* range)
{
    std::vector<uint64_t> sizes;
    *range = paths.size();
    for (const wxString& path : paths) {
        sizes.push_back(SizeOf(path));
        *range += sizes.back();
    }
    return sizes;
}

// The replace question's answers so far: asked file by file until an
// answer "to all" (or the caller's consent) holds for the rest.
class ReplaceAnswers {
public:
    explicit ReplaceAnswers(bool all) : all_(all ? Reply::YesToAll : Reply::Yes) {}

    bool YesToAll() const { return all_ == Reply::YesToAll; }
    bool NoToAll() const { return all_ == Reply::NoToAll; }
    // Whether to replace the file the question concerns; Refused (ferroxctl
    // without consent) comes back as it is for the caller to count.
    Reply Decide(BatchFront& front, const Outcome& question)
    {
        if (all_ == Reply::YesToAll || all_ == Reply::NoToAll)
            return all_ == Reply::YesToAll ? Reply::Yes : Reply::No;
        const Reply reply = front.Ask(question, true);
        if (reply == Reply::YesToAll || reply == Reply::NoToAll)
            all_ = reply;
        switch (reply) {
        case Reply::YesToAll: return Reply::Yes;
        case Reply::NoToAll: return Reply::No;
        default: return reply;
        }
    }

private:
    Reply all_;  // YesToAll, NoToAll, or Yes: ask
};

// What a batch counts as it goes.
struct Tally {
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

class Lanes;
struct Task;

// What the engine reports of a file on a worker.  The front end's observer
// is called on the batch's thread alone: while the file has its turn, each
// step goes there and the worker waits for the answer, as the engine waits
// for the observer when it runs on the batch's thread; before its turn the
// steps are only noted.
class WorkerProgress : public ProgressObserver {
public:
    WorkerProgress(Lanes& lanes, Task& task) : lanes_(lanes), task_(task) {}
    void Begin(uint64_t range) override;
    bool Update(uint64_t value) override;
    void End() override {}
    bool Cancelled() override;

private:
    Lanes& lanes_;
    Task& task_;
};

// The engine's work on one file, for a worker.
struct Task {
    enum class Step { None, Begin, Update };
    explicit Task(Lanes& lanes) : progress(lanes, *this) {}
    std::function<void(ProgressObserver&)> work;
    std::function<void()> skip;   // instead of the work once the batch stopped: the file is cancelled
    bool helpers = false;         // the engine may add threads of its own (nothing runs beside the file)
    WorkerProgress progress;
    // Under the lanes' lock.
    bool ended = false;
    bool begun = false;
    uint64_t range = 0;
    uint64_t reached = 0;         // the last value reported
    bool inTurn = false;          // the batch's thread passes the steps on
    Step asked = Step::None;      // a step waiting to be passed on
    uint64_t value = 0;           // its range or value
    bool answer = true;           // the observer's answer to it
};

// One worker thread per processor, started with the first task, taking the
// tasks in the order they were queued.  On every way out the tasks are
// stopped and the threads joined.
class Lanes {
public:
    Lanes() = default;
    ~Lanes()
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
    Lanes(const Lanes&) = delete;
    Lanes& operator=(const Lanes&) = delete;

    std::shared_ptr<Task> NewTask() { return std::make_shared<Task>(*this); }
    void Queue(std::shared_ptr<Task> task)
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
            ++open_;
        }
        work_.notify_one();
    }
    void Stop()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_.store(true);
        }
        stepped_.notify_all();
    }
    bool Stopping() const { return stop_.load(); }
    // Stops the batch: queued tasks are skipped, running ones cancelled at
    // their next piece.  Returns when every task has ended.
    void Drain()
    {
        Stop();
        std::unique_lock<std::mutex> lock(mutex_);
        ended_.wait(lock, [&] { return open_ == 0; });
    }

    // Waits for `task`, the file in its turn, while `more` hands further
    // files to the workers.  The front end's observer gets the file's
    // progress and is asked about a cancel, which stops every worker.
    void Await(Task& task, ProgressObserver* front, const std::function<void()>& more)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        task.inTurn = true;
        bool shown = false;   // Begin was passed on
        const auto show = [&](uint64_t range) {
            if (!shown && front)
                front->Begin(range);
            shown = true;
        };
        // A file that began before its turn: its Begin, and how far it got.
        const auto catchUp = [&](bool begun, uint64_t range, uint64_t reached) {
            if (!begun || shown)
                return;
            show(range);
            if (reached > 0 && front && !front->Update(reached))
                Stop();
        };
        while (!task.ended) {
            if (task.asked != Task::Step::None) {
                const Task::Step step = task.asked;
                const uint64_t value = task.value, range = task.range;
                lock.unlock();
                bool answer = true;
                // The Begin of a file that began before its turn comes first.
                show(step == Task::Step::Begin ? value : range);
                if (step == Task::Step::Update && front && !front->Update(value))
                    answer = false;
                if (!answer)
                    Stop();
                lock.lock();
                task.answer = answer;
                task.asked = Task::Step::None;
                stepped_.notify_all();
                continue;
            }
            const bool begun = task.begun;
            const uint64_t range = task.range, reached = task.reached;
            lock.unlock();
            more();
            catchUp(begun, range, reached);
            if (front && !Stopping() && front->Cancelled())
                Stop();
            lock.lock();
            if (!task.ended && task.asked == Task::Step::None)
                ended_.wait_for(lock, kPoll);
        }
        task.inTurn = false;
        const bool begun = task.begun;
        const uint64_t range = task.range, reached = task.reached;
        lock.unlock();
        catchUp(begun, range, reached);
        if (shown && front)
            front->End();
    }

    // A worker's step of `task` (see WorkerProgress); the observer's answer.
    bool Step(Task& task, Task::Step step, uint64_t value)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (step == Task::Step::Begin) {
            task.begun = true;
            task.range = value;
        } else {
            task.reached = value;
        }
        if (!task.inTurn || stop_.load())
            return !stop_.load();
        task.asked = step;
        task.value = value;
        ended_.notify_all();
        stepped_.wait(lock, [&] { return task.asked == Task::Step::None || stop_.load(); });
        task.asked = Task::Step::None;
        return task.answer && !stop_.load();
    }

private:
    void Start()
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
    void Serve()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            work_.wait(lock, [&] { return quit_ || !queue_.empty(); });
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
    void Run(Task& task)
    {
        if (stop_.load()) {
            task.skip();
        } else if (task.helpers) {
            task.work(task.progress);
        } else {
            // Each processor has a file of its own: the engine's helper
            // threads would only compete with the other files for them.
            OneThreadPerFile alone;
            task.work(task.progress);
        }
    }

    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::condition_variable work_, ended_, stepped_;
    std::deque<std::shared_ptr<Task>> queue_;
    size_t open_ = 0;        // queued or running
    bool quit_ = false;
    bool started_ = false;   // the caller's alone
    std::vector<std::thread> threads_;
};

void WorkerProgress::Begin(uint64_t range)
{
    lanes_.Step(task_, Task::Step::Begin, range);
}

bool WorkerProgress::Update(uint64_t value)
{
    return lanes_.Step(task_, Task::Step::Update, value);
}

bool WorkerProgress::Cancelled()
{
    return lanes_.Stopping();
}

// A file of a batch from being looked at to being reported.
template <typename Job>
struct Entry {
    enum class State { Open, Refused, Skipped, Running };
    State state = State::Open;   // Open: decided in its turn, with the front end
    Outcome refusal;             // Refused
    std::shared_ptr<Job> job;    // Running: on a worker (task) or done here
    std::shared_ptr<Task> task;
};

// While file `i` runs: the files from `next` on that can go to the workers,
// in order, at most kAhead ahead; small ones only beside a big one.
// `lookAhead` decides a file ahead of its turn, false when it must wait.
template <typename Window, typename Alongside, typename LookAhead>
void FillAhead(Window& window, size_t& next, size_t i, size_t total, const Lanes& lanes, const Alongside& alongside,
               const LookAhead& lookAhead)
{
    while (next < total && next - i < kAhead && !lanes.Stopping()) {
        if (!alongside(i) && !alongside(next))
            return;
        typename Window::value_type e;
        if (!lookAhead(next, e))
            return;
        window.push_back(std::move(e));
        ++next;
    }
}

// A decrypt for a worker: the keys its header names were looked up on the
// batch's thread, since the lookup belongs to the front end.
struct DecryptJob {
    Vault::ExtractJob extract;
    std::string stored;            // the header's key name
    std::vector<KeyRecord> keys;   // copies, the worker's own
    bool placed = false;           // the output is in place as `made`
    struct stat made {};
};

// The keys `lookup` gives for the vault file `source`'s header.
void LookUpKeys(const KeyLookup& lookup, DecryptJob& job)
{
    Fd in(::open(OsPath(job.extract.source).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    FileHeader header;
    int err = 0;
    // A header that cannot be read fails the decrypt before any key is asked for.
    if (!in.valid() || ReadFull(in.get(), reinterpret_cast<unsigned char*>(&header), kHeaderSize, &err) != kHeaderSize
        || !lookup)
        return;
    job.stored = HeaderKeyNameBytes(header);
    for (const KeyRecord* key : lookup(job.stored))
        if (key)
            job.keys.push_back(*key);
}

// What a check finds of a file before reading it: nothing there, no vault
// file (not a regular file, or the vault's index), or a file to check.
struct VerifyLook {
    enum class Kind { Missing, NotVault, File };
    bool looked = false;
    Kind kind = Kind::Missing;
    int err = 0;         // Missing: why
    uint64_t size = 0;   // File: its bytes
};

VerifyLook LookAtVerified(const wxString& source)
{
    VerifyLook look;
    look.looked = true;
    struct stat st;
    if (source.empty()) {
        look.err = ENOENT;
    } else if (::stat(OsPath(source).c_str(), &st) != 0) {
        look.err = errno;
    } else if (!S_ISREG(st.st_mode) || BaseName(source) == "vault.conf") {
        look.kind = VerifyLook::Kind::NotVault;
    } else {
        look.kind = VerifyLook::Kind::File;
        look.size = static_cast<uint64_t>(st.st_size);
    }
    return look;
}

// A check of one file, for the batch's thread or a worker.
struct VerifyJob {
    wxString source;   // the worker's own copy
    VerifyLook look;
    VaultResult result;
};

// The result of a file that is not read: the engine's, had it tried.
void PrejudgeVerified(VerifyJob& job)
{
    if (job.look.kind == VerifyLook::Kind::Missing) {
        job.result.status = VaultStatus::OpenSource;
        job.result.detail = SysText(job.look.err);
    } else if (job.look.kind == VerifyLook::Kind::NotVault) {
        job.result.status = VaultStatus::NotRegular;
    }
}

Verdict VerdictOf(const VerifyJob& job)
{
    Verdict verdict;
    verdict.result = job.result;
    Said state = Said::VerifyError;
    if (job.look.kind == VerifyLook::Kind::Missing) {
        state = Said::VerifyMissing;
    } else if (job.look.kind == VerifyLook::Kind::NotVault) {
        verdict.why = Say(Said::NotVaultFile, job.source);
    } else {
        switch (job.result.status) {
        case VaultStatus::Ok: state = Said::VerifyOk; break;
        case VaultStatus::KeyMissing: state = Said::VerifyKeyMissing; break;
        // Not "damaged": the tag cannot tell an altered file from another
        // key of the name it stores (see DecryptImpl).
        case VaultStatus::AuthFailed: state = Said::VerifyWrongKey; break;
        case VaultStatus::Damaged: state = Said::VerifyDamaged; break;
        case VaultStatus::ShortHeader: state = Said::VerifyShort; break;
        default: verdict.why = DecryptOutcome(job.result, job.source, wxString()); break;
        }
    }
    verdict.state = Say(state, job.result.key);
    // "key missing (the file needs a key named "Old")".
    if (state == Said::VerifyKeyMissing && !job.result.key.empty())
        verdict.state.sentence += " (" + Say(Said::KeyNeeded, job.result.key).sentence + ")";
    return verdict;
}

} // namespace

Outcome BatchResult::Summary() const
{
    return BatchSummary(encrypting, done, skipped, failed, notStarted);
}


BatchResult EncryptBatch(Vault& vault, const std::vector<wxString>& paths, const KeyRecord& key, bool replaceAll,
                         BatchFront& front)
{
    Tally tally{BatchResult(), 0, front};
    RemoveStaleTemps(vault.Dir());
    uint64_t range = 0;
    const std::vector<uint64_t> sizes = Sizes(paths, &range);
    const size_t total = paths.size();
    // Many files are flushed to disk together; one alone by itself.
    if (total > 1)
        vault.BeginBatch();
    // Files written but not yet flushed and put in place: waiting for a
    // commit, and in the commit under way.  They are reported done when
    // their commit is finished.
    std::vector<wxString> waiting, flushing;
    const auto finishCommit = [&]() {
        std::set<wxString> lost;
        for (const Outcome& o : vault.FinishCommit()) {
            // The outcome names the destination, the source or (VaultHolds) the name alone.
            const wxString name = BaseName(o.subject);
            lost.insert(name);
            tally.Fail(name, o);
        }
        for (const wxString& name : flushing)
            if (lost.count(name) == 0)
                tally.Done(name);
        flushing.clear();
    };
    const auto startCommit = [&]() {
        if (vault.Committing())
            finishCommit();
        vault.StartCommit();
        flushing = std::move(waiting);
        waiting.clear();
    };
    const auto commit = [&]() {
        startCommit();
        finishCommit();
    };

    const wxString title = Say(Said::BatchEncrypting).caption;
    front.Begin(title, range);
    ReplaceAnswers answers(replaceAll);

    using Job = Vault::AddJob;
    using E = Entry<Job>;
    // The files from the one in its turn up to `next`, and the workers; the
    // workers go first, so that no task outlives its file.
    std::deque<E> window;
    size_t next = 0;
    Lanes lanes;
    const auto alongside = [&](size_t i) { return total > 1 && sizes[i] >= kAlongsideFrom; };
    const auto dispatch = [&](size_t i, E& e) {
        e.state = E::State::Running;
        e.task = lanes.NewTask();
        const std::shared_ptr<Job> job = e.job;
        e.task->work = [job](ProgressObserver& progress) { Vault::RunAdd(*job, &progress); };
        e.task->skip = [job]() { job->result.status = VaultStatus::Cancelled; };
        // The batch's last file may run alone at the end.
        e.task->helpers = i + 1 == total;
        lanes.Queue(e.task);
    };
    // Decides file `i` ahead of its turn where no question is needed; false
    // when it has to wait for its turn.
    const auto lookAhead = [&](size_t i, E& e) {
        const wxString& path = paths[i];
        const wxString name = BaseName(path);
        // The same name again: the vault knows of the earlier one once it is reported.
        for (const E& other : window)
            if (other.job && other.job->name == name)
                return false;
        Vault::AddLook look;
        e.refusal = vault.CheckAdd(path, key.name, &look);
        if (!e.refusal.ok()) {
            e.state = E::State::Refused;
            return true;
        }
        const bool replace = answers.YesToAll();
        if (!replace && vault.Holds(name, &look)) {
            if (!answers.NoToAll())
                return false;
            e.state = E::State::Skipped;
            return true;
        }
        e.job = std::make_shared<Job>();
        e.refusal = vault.PrepareAdd(path, key, replace, e.job.get(), &look);
        if (!e.refusal.ok()) {
            e.job.reset();
            e.state = E::State::Refused;
            return true;
        }
        dispatch(i, e);
        return true;
    };
    const auto fill = [&](size_t i) { FillAhead(window, next, i, total, lanes, alongside, lookAhead); };

    for (size_t i = 0; i < total; ++i) {
        if (window.empty()) {
            window.emplace_back();
            next = i + 1;
        }
        E& e = window.front();
        const wxString& path = paths[i];
        const wxString name = BaseName(path);
        if (lanes.Stopping() || !front.StartFile({title, BatchLine(true, i + 1, total, name), name, sizes[i]})) {
            tally.result.stopped = true;
            break;
        }
        ++tally.started;
        if (e.state == E::State::Open) {
            Vault::AddLook look;
            e.refusal = vault.CheckAdd(path, key.name, &look);
            bool replace = answers.YesToAll();
            Reply reply = Reply::Yes;
            if (e.refusal.ok() && !replace && vault.Holds(name, &look)) {
                reply = answers.Decide(front, Say(Said::VaultHolds, name));
                replace = reply == Reply::Yes;
                // The answer may have taken a while: the file and the vault
                // are looked at again.
                look = Vault::AddLook();
            }
            if (reply == Reply::No) {
                e.state = E::State::Skipped;
            } else if (!e.refusal.ok() || reply != Reply::Yes) {
                e.state = E::State::Refused;
                if (e.refusal.ok())
                    e.refusal = Say(Said::VaultHolds, name);
            } else {
                // Add's own refusal comes as its result.
                e.job = std::make_shared<Job>();
                e.refusal = vault.PrepareAdd(path, key, replace, e.job.get(), &look);
                if (e.refusal.ok() && alongside(i))
                    dispatch(i, e);
                else if (e.refusal.ok())
                    Vault::RunAdd(*e.job, front.Progress());
                e.state = E::State::Running;
            }
        }
        if (e.state != E::State::Running) {
            if (e.state == E::State::Skipped)
                ++tally.result.skipped;
            else
                tally.Fail(name, e.refusal);
            front.FinishFile();
            window.pop_front();
            continue;
        }
        if (e.task)
            lanes.Await(*e.task, front.Progress(), [&]() { fill(i); });
        const Outcome result = e.refusal.ok() ? vault.FinishAdd(*e.job) : e.refusal;
        front.FinishFile();
        if (result.cancelled()) {
            tally.Cut(result);
            break;
        }
        if (!result.ok())
            tally.Fail(name, result);
        else if (total > 1)
            waiting.push_back(name);
        else
            tally.Done(name);
        window.pop_front();
        if (vault.CommitFlushed())
            finishCommit();
        if (vault.CommitDue())
            startCommit();
    }
    // The files on their way after a stop leave nothing: their outputs are
    // dropped uncommitted.
    lanes.Drain();
    window.clear();
    // What was finished is kept, also after a cancel.
    commit();
    front.End();
    return tally.Finish(total);
}

BatchResult DecryptBatch(const std::vector<wxString>& sources, const wxString& outDir, OutputLimits limits,
                         bool replaceAll, const KeyLookup& lookup, BatchFront& front)
{
    Tally tally{BatchResult(), 0, front};
    tally.result.encrypting = false;
    const size_t total = sources.size();
    if (!limits.Named().empty())
        RemoveStaleTemps(limits.Named());
    // The folder's own refusal and question hold for every file: made once.
    // The synced folder's question is asked once too, when a file meets it.
    bool syncedAsked = false;
    const auto askSynced = [&](const Outcome& question) {
        syncedAsked = true;
        const Reply reply = front.Ask(question, false);
        if (reply == Reply::Yes || reply == Reply::YesToAll)
            limits.AllowSynced();
        return reply;
    };
    if (total > 1) {
        const Outcome folder = limits.CheckFolder(outDir);
        if (folder.said == Said::SyncedOutput) {
            const Reply reply = askSynced(folder);
            if (reply == Reply::Refused)
                tally.result.refusal = folder;
            else if (reply == Reply::No || reply == Reply::NoToAll)
                tally.result.refusal = Say(Said::Cancelled);
        } else {
            tally.result.refusal = folder;
        }
        if (!tally.result.refusal.ok())
            return tally.result;
    }

    uint64_t range = 0;
    const std::vector<uint64_t> sizes = Sizes(sources, &range);
    const wxString title = Say(Said::BatchDecrypting).caption;
    front.Begin(title, range);
    ReplaceAnswers answers(replaceAll);

    using Job = DecryptJob;
    using E = Entry<Job>;
    // As in EncryptBatch; the workers go first.
    std::deque<E> window;
    size_t next = 0;
    Lanes lanes;
    const auto alongside = [&](size_t i) { return total > 1 && sizes[i] >= kAlongsideFrom; };
    const auto dispatch = [&](size_t i, E& e) {
        LookUpKeys(lookup, *e.job);
        e.state = E::State::Running;
        e.task = lanes.NewTask();
        const std::shared_ptr<Job> job = e.job;
        e.task->work = [job](ProgressObserver& progress) {
            const KeyLookup own = [&job](const std::string& stored) {
                std::vector<const KeyRecord*> keys;
                if (stored == job->stored)
                    for (const KeyRecord& key : job->keys)
                        keys.push_back(&key);
                return keys;
            };
            Vault::RunExtract(job->extract, own, &progress);
            job->placed = job->extract.result.ok() && ::lstat(OsPath(job->extract.target).c_str(), &job->made) == 0;
        };
        e.task->skip = [job]() { job->extract.result.status = VaultStatus::Cancelled; };
        // The batch's last file may run alone at the end.
        e.task->helpers = i + 1 == total;
        lanes.Queue(e.task);
    };
    const auto lookAhead = [&](size_t i, E& e) {
        const wxString& source = sources[i];
        const wxString name = BaseName(source);
        for (const E& other : window)
            if (other.job && BaseName(other.job->extract.target) == name)
                return false;
        const bool replace = answers.YesToAll();
        e.refusal = Vault::CheckExtract(source, outDir, limits, replace);
        if (e.refusal.said == Said::SyncedOutput && !syncedAsked)
            return false;
        if (e.refusal.said == Said::TargetExists) {
            if (!answers.NoToAll())
                return false;
            e.state = E::State::Skipped;
            return true;
        }
        if (!e.refusal.ok()) {
            e.state = E::State::Refused;
            return true;
        }
        auto job = std::make_shared<Job>();
        e.refusal = Vault::PrepareExtract(source, outDir, limits, replace, &job->extract);
        if (!e.refusal.ok()) {
            e.state = E::State::Refused;
            return true;
        }
        // A file that replaces another runs in its turn only: a cancel may
        // drop what runs ahead, and the file it replaced would be lost.
        if (job->extract.replacing)
            return false;
        e.job = job;
        dispatch(i, e);
        return true;
    };
    const auto fill = [&](size_t i) { FillAhead(window, next, i, total, lanes, alongside, lookAhead); };

    for (size_t i = 0; i < total; ++i) {
        if (window.empty()) {
            window.emplace_back();
            next = i + 1;
        }
        E& e = window.front();
        const wxString& source = sources[i];
        const wxString name = BaseName(source);
        if (lanes.Stopping() || !front.StartFile({title, BatchLine(false, i + 1, total, name), name, sizes[i]})) {
            tally.result.stopped = true;
            break;
        }
        ++tally.started;
        if (e.state == E::State::Open) {
            bool replace = answers.YesToAll();
            Outcome check = Vault::CheckExtract(source, outDir, limits, replace);
            if (check.said == Said::SyncedOutput && !syncedAsked) {
                askSynced(check);
                check = Vault::CheckExtract(source, outDir, limits, replace);
            }
            Reply reply = check.ok() ? Reply::Yes : Reply::Refused;
            if (check.said == Said::TargetExists) {
                reply = answers.Decide(front, check);
                replace = reply == Reply::Yes;
            }
            e.refusal = check;
            if (reply == Reply::No) {
                e.state = E::State::Skipped;
            } else if (reply != Reply::Yes) {
                e.state = E::State::Refused;
            } else {
                e.job = std::make_shared<Job>();
                e.refusal = Vault::PrepareExtract(source, outDir, limits, replace, &e.job->extract);
                if (e.refusal.ok() && alongside(i))
                    dispatch(i, e);
                else if (e.refusal.ok())
                    Vault::RunExtract(e.job->extract, lookup, front.Progress());
                e.state = E::State::Running;
            }
        }
        if (e.state != E::State::Running) {
            if (e.state == E::State::Skipped)
                ++tally.result.skipped;
            else
                tally.Fail(name, e.refusal);
            front.FinishFile();
            window.pop_front();
            continue;
        }
        if (e.task)
            lanes.Await(*e.task, front.Progress(), [&]() { fill(i); });
        const Outcome result = e.refusal.ok() ? Vault::FinishExtract(e.job->extract) : e.refusal;
        front.FinishFile();
        if (result.cancelled()) {
            tally.Cut(result);
            break;
        }
        if (result.ok())
            tally.Done(name);
        else
            tally.Fail(name, result);
        window.pop_front();
    }
    // The files on their way after a stop leave nothing: an output already
    // in place is removed again (never one that replaced a file: those run
    // in their turn only).
    lanes.Drain();
    bool removed = false;
    for (const E& e : window) {
        if (!e.task || !e.job->placed)
            continue;
        const wxString& target = e.job->extract.target;
        struct stat st;
        if (::lstat(OsPath(target).c_str(), &st) == 0 && st.st_dev == e.job->made.st_dev
            && st.st_ino == e.job->made.st_ino && ::unlink(OsPath(target).c_str()) == 0)
            removed = true;
    }
    window.clear();
    if (removed) {
        Fd dir(::open(OsPath(outDir).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (dir.valid())
            ::fsync(dir.get());
    }
    front.End();
    return tally.Finish(total);
}

size_t VerifyBatch(const wxString& dir, const std::vector<wxString>& sources, const KeyLookup& lookup,
                   const std::function<void(size_t, const Verdict&)>& each, BatchFront* front)
{
    RemoveStaleTemps(dir);
    const size_t total = sources.size();
    const wxString title = Say(Said::BatchChecking).caption;
    // The sizes the front end shows; without one each file is looked at
    // only in its turn (or once it may go ahead).
    uint64_t range = 0;
    const std::vector<uint64_t> sizes = front ? Sizes(sources, &range) : std::vector<uint64_t>();
    if (front)
        front->Begin(title, range);

    // The caller's lookup, one call at a time: a lookup may compare names
    // through conversions that the toolkit's strings cache inside
    // themselves, which two threads must not do at once.
    std::mutex lookupMutex;
    const KeyLookup serialLookup = [&](const std::string& stored) {
        std::lock_guard<std::mutex> lock(lookupMutex);
        return lookup(stored);
    };
    const KeyLookup& keys = lookup ? serialLookup : lookup;

    std::vector<VerifyLook> looks(total);
    const auto look = [&](size_t i) -> const VerifyLook& {
        if (!looks[i].looked)
            looks[i] = LookAtVerified(sources[i]);
        return looks[i];
    };
    using E = Entry<VerifyJob>;
    // The files from the one in its turn up to `next`, and the workers; the
    // workers go first, so that no task outlives its file or the lookup.
    std::deque<E> window;
    size_t next = 0;
    Lanes lanes;
    const auto alongside = [&](size_t i) {
        return total > 1 && look(i).kind == VerifyLook::Kind::File && look(i).size >= kAlongsideFrom;
    };
    // Makes file `i`'s job; a file that needs no check gets its result at once.
    const auto prepare = [&](size_t i, E& e) {
        e.job = std::make_shared<VerifyJob>();
        e.job->source = sources[i];
        e.job->look = look(i);
        e.state = E::State::Running;
        PrejudgeVerified(*e.job);
    };
    const auto dispatch = [&](size_t i, E& e) {
        e.task = lanes.NewTask();
        const std::shared_ptr<VerifyJob> job = e.job;
        e.task->work = [job, &keys](ProgressObserver& progress) {
            job->result = Vault::Verify(job->source, keys, &progress);
        };
        e.task->skip = [job]() { job->result.status = VaultStatus::Cancelled; };
        // The batch's last file may run alone at the end.
        e.task->helpers = i + 1 == total;
        lanes.Queue(e.task);
    };
    // Every file may go ahead: a check asks nothing.
    const auto lookAhead = [&](size_t i, E& e) {
        prepare(i, e);
        if (e.job->look.kind == VerifyLook::Kind::File)
            dispatch(i, e);
        return true;
    };
    const auto fill = [&](size_t i) { FillAhead(window, next, i, total, lanes, alongside, lookAhead); };

    size_t checked = 0;
    for (size_t i = 0; i < total; ++i) {
        if (window.empty()) {
            window.emplace_back();
            next = i + 1;
        }
        E& e = window.front();
        const wxString& source = sources[i];
        if (lanes.Stopping())
            break;
        if (front) {
            const wxString name = BaseName(source);
            if (!front->StartFile({title, CheckLine(i + 1, total, name), name, sizes[i]}))
                break;
        }
        ProgressObserver* const observer = front ? front->Progress() : nullptr;
        if (e.state == E::State::Open) {
            prepare(i, e);
            if (alongside(i))
                dispatch(i, e);
            else if (e.job->look.kind == VerifyLook::Kind::File)
                e.job->result = Vault::Verify(e.job->source, keys, observer);
        }
        if (e.task)
            lanes.Await(*e.task, observer, [&]() { fill(i); });
        if (front)
            front->FinishFile();
        if (e.job->result.status == VaultStatus::Cancelled)
            break;
        each(i, VerdictOf(*e.job));
        ++checked;
        window.pop_front();
    }
    // The files on their way after a stop are dropped unreported.
    lanes.Drain();
    window.clear();
    if (front)
        front->End();
    return checked;
}

} // namespace fx
