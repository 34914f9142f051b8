// SPDX-License-Identifier: Apache-2.0
// The vault layer's words come through the translation catalog: a catalog
// made here in memory (a compiled .mo of a few entries) stands for the
// German one, and the outcomes, labels and counted summary lines read it,
// their placeholders filled in after translating.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <wx/arrstr.h>
#include <wx/translation.h>

#include "core/vault/Labels.h"
#include "core/vault/Outcome.h"

namespace {

// A compiled message catalog (the .mo layout: a header, the tables of the
// originals and of the translations, then the strings, NUL-ended).  A
// plural entry joins its forms with NUL.
std::string MoFile(std::vector<std::pair<std::string, std::string>> entries)
{
    entries.emplace_back("", "Content-Type: text/plain; charset=UTF-8\n"
                             "Plural-Forms: nplurals=2; plural=(n != 1);\n");
    std::sort(entries.begin(), entries.end());
    const uint32_t n = static_cast<uint32_t>(entries.size());
    const uint32_t originals = 28, translations = originals + 8 * n;
    std::string tables, strings;
    uint32_t at = translations + 8 * n;
    std::vector<uint32_t> words = {0x950412de, 0, n, originals, translations, 0, at};
    std::vector<uint32_t> orig, trans;
    for (const auto& e : entries) {
        orig.push_back(static_cast<uint32_t>(e.first.size()));
        orig.push_back(at);
        strings += e.first + '\0';
        at += static_cast<uint32_t>(e.first.size() + 1);
    }
    for (const auto& e : entries) {
        trans.push_back(static_cast<uint32_t>(e.second.size()));
        trans.push_back(at);
        strings += e.second + '\0';
        at += static_cast<uint32_t>(e.second.size() + 1);
    }
    words.insert(words.end(), orig.begin(), orig.end());
    words.insert(words.end(), trans.begin(), trans.end());
    std::string out(reinterpret_cast<const char*>(words.data()), words.size() * 4);
    return out + strings;
}

class MemoryLoader : public wxTranslationsLoader {
public:
    explicit MemoryLoader(std::string mo) : mo_(std::move(mo)) {}
    wxMsgCatalog* LoadCatalog(const wxString& domain, const wxString&) override
    {
        return wxMsgCatalog::CreateFromData(wxScopedCharBuffer::CreateNonOwned(mo_.data(), mo_.size()), domain);
    }
    wxArrayString GetAvailableTranslations(const wxString&) const override
    {
        wxArrayString all;
        all.Add("de");
        return all;
    }

private:
    std::string mo_;
};

class OutcomeTranslation : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string one = "%I of %T file encrypted", many = "%I of %T files encrypted";
        auto* translations = new wxTranslations;
        translations->SetLoader(new MemoryLoader(MoFile({
            {"Unable to open file: %S%R", "Datei %S nicht zu \xC3\xB6" "ffnen%R"},
            {"File Error", "Dateifehler"},
            {"Select a Directory to be a Vault", "Einen Ordner als Tresor w\xC3\xA4hlen"},
            {"Encrypting %I of %T: %S", "%S: %I von %T wird verschl\xC3\xBCsselt"},
            {"Vault: %S", "Tresor: %S"},
            {"Not Set", "Keiner"},
            {one + '\0' + many, std::string("%I von %T Datei verschl\xC3\xBCsselt") + '\0'
                                    + "%I von %T Dateien verschl\xC3\xBCsselt"},
        })));
        translations->SetLanguage("de");
        wxTranslations::Set(translations);
        ASSERT_TRUE(translations->AddCatalog("theferrox"));
    }
    void TearDown() override { wxTranslations::Set(nullptr); }
};

wxString U8(const char* text)
{
    return wxString::FromUTF8(text);
}

TEST_F(OutcomeTranslation, StatusesLabelsAndCountsReadTheCatalog)
{
    // The placeholders are filled in the translation's order, the reason
    // after its own ": ".
    const fx::Outcome opened = fx::Describe(fx::Status::OpenSource, "/tmp/a.txt", "No such file");
    EXPECT_EQ(U8("Dateifehler"), opened.caption);
    EXPECT_EQ(U8("Datei /tmp/a.txt nicht zu \xC3\xB6" "ffnen: No such file"), opened.sentence);

    EXPECT_EQ(U8("Einen Ordner als Tresor w\xC3\xA4hlen"), fx::Title(fx::Label::PickVault));
    EXPECT_EQ(U8("a.txt: 3 von 7 wird verschl\xC3\xBCsselt"), fx::BatchLine(true, 3, 7, "a.txt"));
    EXPECT_EQ(U8("Tresor: Keiner"), fx::StatusLine(std::nullopt));

    // The plural form goes with the total; a text the catalog lacks stays English.
    EXPECT_EQ(U8("1 von 1 Datei verschl\xC3\xBCsselt"), fx::DescribeBatch(true, 1, 0, {}, 0).sentence);
    EXPECT_EQ(U8("1 von 2 Dateien verschl\xC3\xBCsselt\n1 skipped (kept the existing file)"),
              fx::DescribeBatch(true, 1, 1, {}, 0).sentence);
    EXPECT_EQ("Encrypting Finished", fx::DescribeBatch(true, 1, 0, {}, 0).caption);
}

} // namespace
