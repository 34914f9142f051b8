// SPDX-License-Identifier: Apache-2.0
#include "core/vault/Batch.h"

#include <algorithm>
#include <set>

#include <sys/stat.h>

#include "core/io/Paths.h"
#include "core/io/TempFiles.h"

namespace fx {

namespace {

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
    // Files written but not yet flushed and renamed into place.
    std::vector<wxString> waiting;
    const auto commit = [&]() {
        std::set<wxString> lost;
        for (const Outcome& o : vault.Commit()) {
            // The outcome names the destination, the source or (VaultHolds) the name alone.
            const wxString name = BaseName(o.subject);
            lost.insert(name);
            tally.Fail(name, o);
        }
        for (const wxString& name : waiting)
            if (lost.count(name) == 0)
                tally.Done(name);
        waiting.clear();
    };

    const wxString title = Say(Said::BatchEncrypting).caption;
    front.Begin(title, range);
    ReplaceAnswers answers(replaceAll);
    for (size_t i = 0; i < total; ++i) {
        const wxString& path = paths[i];
        const wxString name = BaseName(path);
        if (!front.StartFile({title, BatchLine(true, i + 1, total, name), name, sizes[i]})) {
            tally.result.stopped = true;
            break;
        }
        ++tally.started;
        const Outcome refusal = vault.CheckAdd(path, key.name);
        bool replace = answers.YesToAll();
        Reply reply = Reply::Yes;
        if (refusal.ok() && !replace && vault.Holds(name)) {
            reply = answers.Decide(front, Say(Said::VaultHolds, name));
            replace = reply == Reply::Yes;
        }
        if (!refusal.ok() || reply != Reply::Yes) {
            if (reply == Reply::No)
                ++tally.result.skipped;
            else
                tally.Fail(name, refusal.ok() ? Say(Said::VaultHolds, name) : refusal);
            front.FinishFile();
            continue;
        }
        const Outcome result = vault.Add(path, &key, front.Progress(), replace);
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
        if (vault.CommitDue())
            commit();
    }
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
    for (size_t i = 0; i < total; ++i) {
        const wxString& source = sources[i];
        const wxString name = BaseName(source);
        if (!front.StartFile({title, BatchLine(false, i + 1, total, name), name, sizes[i]})) {
            tally.result.stopped = true;
            break;
        }
        ++tally.started;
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
        if (reply != Reply::Yes) {
            if (reply == Reply::No)
                ++tally.result.skipped;
            else
                tally.Fail(name, check);
            front.FinishFile();
            continue;
        }
        const Outcome result = Vault::Extract(source, outDir, limits, replace, lookup, front.Progress());
        front.FinishFile();
        if (result.cancelled()) {
            tally.Cut(result);
            break;
        }
        if (result.ok())
            tally.Done(name);
        else
            tally.Fail(name, result);
    }
    front.End();
    return tally.Finish(total);
}

void VerifyBatch(const wxString& dir, const std::vector<wxString>& sources, const KeyLookup& lookup,
                 const std::function<void(size_t, const Verdict&)>& each)
{
    RemoveStaleTemps(dir);
    for (size_t i = 0; i < sources.size(); ++i) {
        const wxString& source = sources[i];
        Verdict verdict;
        Said state = Said::VerifyError;
        if (!Exists(source)) {
            state = Said::VerifyMissing;
        } else if (!IsRegularFile(source) || BaseName(source) == "vault.conf") {
            verdict.why = Say(Said::NotVaultFile, source);
        } else {
            const VaultResult result = Vault::Verify(source, lookup);
            switch (result.status) {
            case VaultStatus::Ok: state = Said::VerifyOk; break;
            case VaultStatus::KeyMissing: state = Said::VerifyKeyMissing; break;
            case VaultStatus::AuthFailed: state = Said::VerifyDamaged; break;
            case VaultStatus::ShortHeader: state = Said::VerifyShort; break;
            default: verdict.why = DecryptOutcome(result, source, wxString()); break;
            }
        }
        verdict.state = Say(state);
        each(i, verdict);
    }
}

} // namespace fx
