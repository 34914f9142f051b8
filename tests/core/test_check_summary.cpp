// SPDX-License-Identifier: Apache-2.0
// The words that end a vault check: how verification results are counted
// and how the summary box reads.
#include <gtest/gtest.h>

#include "core/vault/Outcome.h"

namespace {

fx::VaultResult Result(fx::VaultStatus status, const wxString& detail = wxString())
{
    fx::VaultResult r;
    r.status = status;
    r.detail = detail;
    return r;
}

} // namespace

TEST(CheckSummary, CountsEachResultWhereItBelongs)
{
    struct Case {
        const char* what;
        fx::VaultStatus status;
        const char* sentence;
        bool ok;
    };
    const Case cases[] = {
        {"fine", fx::VaultStatus::Ok, "1 of 1 files are fine", true},
        {"no key", fx::VaultStatus::KeyMissing, "0 of 1 files are fine\n1 not checked: their key is not in the keychain",
         false},
        {"tag mismatch", fx::VaultStatus::AuthFailed, "0 of 1 files are fine\n1 damaged:\nx\\n.txt", false},
        {"cut in its header", fx::VaultStatus::ShortHeader, "0 of 1 files are fine\n1 damaged:\nx\\n.txt", false},
        {"gone meanwhile", fx::VaultStatus::OpenSource,
         "0 of 1 files are fine\n1 could not be read:\nx\\n.txt: Unable to open file: /v/x\\n.txt: No such file or directory",
         false},
        {"another kind of file", fx::VaultStatus::NotVaultFile,
         "0 of 1 files are fine\n1 could not be read:\nx\\n.txt: Not a vault file: /v/x\\n.txt", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fx::CheckTally tally;
        // A name with a line break shows it as an escape.
        tally.Add("x\n.txt", "/v/x\n.txt",
                  Result(c.status, c.status == fx::VaultStatus::OpenSource ? "No such file or directory" : ""));
        const fx::Outcome summary = fx::CheckSummary(tally);
        EXPECT_EQ("Check Finished", summary.caption);
        EXPECT_EQ(c.sentence, summary.sentence);
        EXPECT_EQ(c.ok, summary.ok());
    }
}

TEST(CheckSummary, LongListsOfNamesStopAfterTwenty)
{
    fx::CheckTally tally;
    for (int i = 0; i < 23; ++i)
        tally.Add(wxString::Format("f%02d", i), "/v", Result(fx::VaultStatus::AuthFailed));
    tally.conflictCopies = 2;
    tally.notStarted = 4;
    wxString expected = "0 of 27 files are fine\n23 damaged:";
    for (int i = 0; i < 20; ++i)
        expected += wxString::Format("\nf%02d", i);
    expected += "\nand 3 more\n2 conflict copies among them\n4 not checked (cancelled)";
    EXPECT_EQ(expected, fx::CheckSummary(tally).sentence);
}
