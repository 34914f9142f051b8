// SPDX-License-Identifier: Apache-2.0
// The words that end a vault check: how verification results are counted
// and how the summary box reads, in the singular and the plural.
#include <vector>

#include <gtest/gtest.h>

#include "core/vault/Outcome.h"

namespace {

// Feeds made-up verification results into a tally and compares the complete text of the summary,
// so a changed word, count or line break fails a test. Results get into a CheckTally through Add,
// which files each under its status, or by setting its counters directly; DescribeCheck then turns
// the tally into an Outcome with caption, sentence and ok(). DescribeBatch and DescribeDeleted
// take their counts as arguments and need no tally. The helper here leaves the key of a result
// unset, so tests about key names fill it in themselves.
fx::VaultResult Result(fx::VaultStatus status, const wxString& detail = wxString())
{
    fx::VaultResult r;
    r.status = status;
    r.detail = detail;
    return r;
}

} // namespace

TEST(DescribeCheck, CountsEachResultWhereItBelongs)
{
    struct Case {
        const char* what;
        fx::VaultStatus status;
        const char* sentence;
        bool ok;
    };
    // A missing key gives a count but no file name, while the other failures list the file under
    // their line. ShortHeader and Damaged share one wording. Only the "could not be read" cases
    // show the path, and the system's reason follows it when the result carries a detail.
    const Case cases[] = {
        {"fine", fx::VaultStatus::Ok, "1 of 1 file is fine", true},
        {"no key", fx::VaultStatus::KeyMissing, "0 of 1 file is fine\n1 not checked: its key is not in the keychain",
         false},
        {"tag mismatch", fx::VaultStatus::AuthFailed,
         "0 of 1 file is fine\n1 does not open with your key of the name it stores (another key of that name?):\n"
         "x\\n.txt",
         false},
        {"altered header", fx::VaultStatus::Damaged, "0 of 1 file is fine\n1 damaged:\nx\\n.txt", false},
        {"cut in its header", fx::VaultStatus::ShortHeader, "0 of 1 file is fine\n1 damaged:\nx\\n.txt", false},
        {"gone meanwhile", fx::VaultStatus::OpenSource,
         "0 of 1 file is fine\n1 could not be read:\nx\\n.txt: Unable to open file: /v/x\\n.txt: No such file or directory",
         false},
        {"another kind of file", fx::VaultStatus::NotVaultFile,
         "0 of 1 file is fine\n1 could not be read:\nx\\n.txt: Not a vault file: /v/x\\n.txt", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh tally for each case keeps the total at 1, which the singular "1 file is" in
        // every expected sentence depends on.
        fx::CheckTally tally;
        // A name with a line break shows it as an escape.
        tally.Add("x\n.txt", "/v/x\n.txt",
                  Result(c.status, c.status == fx::VaultStatus::OpenSource ? "No such file or directory" : ""));
        const fx::Outcome summary = fx::DescribeCheck(tally);
        // The caption stays the same whether or not the check found problems; only ok() tells the
        // two apart.
        EXPECT_EQ("Check Finished", summary.caption);
        EXPECT_EQ(c.sentence, summary.sentence);
        EXPECT_EQ(c.ok, summary.ok());
    }
}

TEST(DescribeCheck, LongListsOfNamesStopAfterTwenty)
{
    fx::CheckTally tally;
    for (int i = 0; i < 23; ++i)
        tally.Add(wxString::Format("f%02d", i), "/v", Result(fx::VaultStatus::ShortHeader));
    // Conflict copies are files already counted under another heading, so they must not raise the
    // total: 23 damaged + 4 not started = 27, not 29.
    tally.conflictCopies = 2;
    tally.notStarted = 4;
    wxString expected = "0 of 27 files are fine\n23 damaged:";
    // Names f00 to f19 are listed in the order they were added, and the remaining 23 - 20 = 3
    // become "and 3 more".
    for (int i = 0; i < 20; ++i)
        expected += wxString::Format("\nf%02d", i);
    expected += "\nand 3 more\n2 conflict copies among them\n4 not checked (cancelled)";
    EXPECT_EQ(expected, fx::DescribeCheck(tally).sentence);
}

// Every line of the summaries that counts something reads right for none,
// one and two: the noun goes with the total in "x of y files", else with
// the line's own count.
TEST(DescribeCheck, CountedLinesReadRightForZeroOneAndTwo)
{
    // The total is the sum of all four counts: 1 done and 1 skipped read "1 of 2 files". The
    // failure list holds as many equal entries as asked for, since its size is the failed count.
    const auto batch = [](bool encrypting, size_t done, size_t skipped, size_t failed, size_t notStarted) {
        std::vector<fx::BatchFailure> failures(failed, fx::BatchFailure{"f", fx::Describe(fx::Status::Directory)});
        return fx::DescribeBatch(encrypting, done, skipped, failures, notStarted).sentence;
    };
    // Setting the counters without Add leaves the tally with no key names, so the missing-key line
    // ends without a "keys needed" part.
    const auto check = [](size_t fine, size_t keyMissing, size_t conflicts) {
        fx::CheckTally tally;
        tally.fine = fine;
        tally.keyMissing = keyMissing;
        tally.conflictCopies = conflicts;
        return fx::DescribeCheck(tally).sentence;
    };
    // A count of zero drops its line altogether: 0 trashed and 2 removed give just "2 files
    // deleted for good".
    const auto deleted = [](size_t trashed, size_t removed) { return fx::DescribeDeleted(trashed, removed, {}).sentence; };
    struct Case {
        wxString got;
        const char* expected;
    };
    const Case cases[] = {
        {batch(true, 0, 0, 0, 0), "0 of 0 files encrypted"},
        {batch(true, 1, 0, 0, 0), "1 of 1 file encrypted"},
        {batch(true, 0, 0, 0, 1), "0 of 1 file encrypted\n1 not done (cancelled)"},
        {batch(true, 1, 1, 0, 0), "1 of 2 files encrypted\n1 skipped (kept the existing file)"},
        {batch(true, 2, 0, 0, 0), "2 of 2 files encrypted"},
        {batch(false, 1, 0, 0, 0), "1 of 1 file decrypted"},
        {batch(false, 0, 2, 0, 0), "0 of 2 files decrypted\n2 skipped (kept the existing file)"},
        {batch(false, 0, 0, 1, 0), "0 of 1 file decrypted\n1 failed:\nf: Cannot encrypt directory, only files"},
        {check(0, 0, 0), "0 of 0 files are fine"},
        {check(1, 0, 0), "1 of 1 file is fine"},
        {check(2, 0, 0), "2 of 2 files are fine"},
        {check(0, 1, 0), "0 of 1 file is fine\n1 not checked: its key is not in the keychain"},
        {check(0, 2, 0), "0 of 2 files are fine\n2 not checked: their key is not in the keychain"},
        {check(1, 0, 1), "1 of 1 file is fine\n1 conflict copy among them"},
        {check(2, 0, 2), "2 of 2 files are fine\n2 conflict copies among them"},
        {deleted(1, 0), "1 file moved to the trash"},
        {deleted(2, 1), "2 files moved to the trash\n1 file deleted for good"},
        {deleted(0, 2), "2 files deleted for good"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, c.got.utf8_string());
}

// What a check tells of keys: the names the files without their key need,
// each once and printable, and for each file the key of its name does not
// open, that key; those files are not called damaged.
TEST(DescribeCheck, NamesTheKeysFilesNeedOrDidNotOpenWith)
{
    const auto result = [](fx::VaultStatus status, const char* key) {
        fx::VaultResult r = Result(status);
        r.key = wxString::FromUTF8(key);
        return r;
    };
    fx::CheckTally tally;
    tally.Add("a.txt", "/v/a.txt", result(fx::VaultStatus::KeyMissing, "Old"));
    tally.Add("b.txt", "/v/b.txt", result(fx::VaultStatus::KeyMissing, "Tab\tKey"));
    // The second file needing "Old" raises the count to 3 but adds no third name to the list of
    // keys.
    tally.Add("c.txt", "/v/c.txt", result(fx::VaultStatus::KeyMissing, "Old"));
    tally.Add("d.txt", "/v/d.txt", result(fx::VaultStatus::AuthFailed, "Ann Work"));
    // Unlike the missing keys, a key that did not open a file is repeated beside each file, even
    // when it is the same one.
    tally.Add("e.txt", "/v/e.txt", result(fx::VaultStatus::AuthFailed, "Ann Work"));
    tally.Add("f.txt", "/v/f.txt", result(fx::VaultStatus::Damaged, ""));
    tally.Add("g.txt", "/v/g.txt", result(fx::VaultStatus::Ok, ""));
    const fx::Outcome summary = fx::DescribeCheck(tally);
    EXPECT_EQ("1 of 7 files are fine\n"
              "3 not checked: their key is not in the keychain (keys needed: \"Old\", \"Tab\\tKey\")\n"
              "2 do not open with your key of the name they store (another key of that name?):\n"
              "d.txt (key \"Ann Work\")\n"
              "e.txt (key \"Ann Work\")\n"
              "1 damaged:\n"
              "f.txt",
              summary.sentence);
    // One fine file among seven is not enough: the outcome is ok only when no problem was counted.
    EXPECT_FALSE(summary.ok());

    fx::CheckTally one;
    // With a single file and a single key, both "its key" and "key needed" turn singular.
    one.Add("a.txt", "/v/a.txt", result(fx::VaultStatus::KeyMissing, "Old"));
    EXPECT_EQ("0 of 1 file is fine\n1 not checked: its key is not in the keychain (key needed: \"Old\")",
              fx::DescribeCheck(one).sentence);
}
