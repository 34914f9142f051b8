// SPDX-License-Identifier: Apache-2.0
// File › Check Vault: every file of the open vault is verified with its key
// (the tag checked, nothing written), under one progress window that can be
// cancelled, and one box tells what was found.  The verification and the
// words are the core's (Vault::Verify, CheckSummary).
#include "gui/ferList.h"

#include <algorithm>
#include <vector>

#include <wx/filename.h>

#include "core/vault/Vault.h"
#include "gui/ProgressWindow.h"

void ferList::CheckVault()
{
    if (VaultDir().empty()) {
        Report(fx::Say(fx::Said::NoVault));
        return;
    }
    // Copies, in name order: the progress window runs events.
    std::vector<FileRecord> files;
    for (const auto& row : rows_)
        files.push_back(*row);
    std::sort(files.begin(), files.end(),
              [](const FileRecord& a, const FileRecord& b) { return a.fileName.Cmp(b.fileName) < 0; });

    fx::CheckTally tally;
    std::vector<uint64_t> sizes;
    uint64_t range = files.size();
    for (const FileRecord& file : files) {
        if (!file.conflictOf.empty())
            ++tally.conflictCopies;
        const wxULongLong size = wxFileName::GetSize(PathOf(file));
        sizes.push_back(size == wxInvalidSize ? 0 : size.GetValue());
        range += sizes.back();
    }

    const fx::KeyLookup lookup = KeyLookup();
    const size_t total = files.size();
    size_t checked = 0;
    {
        BatchProgress progress(this, "Checking", range);
        for (size_t i = 0; i < total; ++i) {
            const FileRecord& file = files[i];
            if (!progress.StartFile(fx::CheckLine(i + 1, total, file.fileName), sizes[i]))
                break;
            const fx::VaultResult result = fx::Vault::Verify(PathOf(file), lookup, &progress);
            progress.FinishFile();
            if (result.status == fx::VaultStatus::Cancelled)
                break;
            tally.Add(file.fileName, PathOf(file), result);
            ++checked;
        }
        progress.Close();
    }
    tally.notStarted = total - checked;
    ShowSummary(fx::CheckSummary(tally));
}
