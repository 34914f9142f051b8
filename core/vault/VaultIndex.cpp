#include "core/vault/VaultIndex.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <memory>

#include "core/config/Keychain.h"
#include "core/config/SharedConfig.h"
#include "core/io/Paths.h"

namespace fx {

namespace {

const wxString kGroup = "/FileManager/";

struct DirCloser {
    void operator()(DIR* d) const { ::closedir(d); }
};

} // namespace

VaultIndex::VaultIndex(const wxString& vaultDir) : path_(Absolute(vaultDir) + "/vault.conf")
{
    ConfigSnapshot snapshot;
    ReadConfigFile(path_, &snapshot);
    snapshot_ = std::move(snapshot.config);
    if (!snapshot_)
        snapshot_ = ParseConfig(wxString());
}

VaultIndex::~VaultIndex()
{
    Save();
}

wxString VaultIndex::KeyFor(const wxString& fileName) const
{
    const auto it = pending_.find(fileName);
    if (it != pending_.end())
        return it->second.first ? it->second.second : wxString("Unknown");
    return ReadVerbatim(snapshot_.get(), kGroup + fileName, "Unknown");
}

void VaultIndex::Record(const wxString& fileName, const wxString& keyName)
{
    Note(fileName, keyName);
    Save();
}

void VaultIndex::Forget(const wxString& fileName)
{
    pending_[fileName] = {false, wxString()};
    Save();
}

void VaultIndex::Note(const wxString& fileName, const wxString& keyName)
{
    pending_[fileName] = {true, keyName};
}

bool VaultIndex::SaveIfDue()
{
    if (saved_ && std::chrono::steady_clock::now() - lastSave_ < std::chrono::seconds(1))
        return true;
    return Save();
}

bool VaultIndex::Save()
{
    if (pending_.empty())
        return true;
    wxString text;
    const ConfigResult result = ChangeConfigFile(path_, [&](wxFileConfig& cfg) {
        for (const auto& entry : pending_) {
            if (entry.second.first)
                cfg.Write(kGroup + entry.first, entry.second.second);
            else
                cfg.DeleteEntry(kGroup + entry.first, true);
        }
        text = ConfigText(cfg);
        return true;
    });
    saved_ = true;
    lastSave_ = std::chrono::steady_clock::now();
    if (!result.ok())
        return false;
    pending_.clear();
    snapshot_ = ParseConfig(text);
    return true;
}

bool ListVaultFiles(const wxString& dir, std::vector<wxString>* names)
{
    std::unique_ptr<DIR, DirCloser> d(::opendir(dir.utf8_str()));
    if (!d)
        return false;
    const int fd = ::dirfd(d.get());
    while (const dirent* entry = ::readdir(d.get())) {
        const char* name = entry->d_name;
        if (name[0] == '.')
            continue;
        // Plain files only; a link counts as what it points to.
        struct stat st;
        if (::fstatat(fd, name, &st, 0) != 0 || !S_ISREG(st.st_mode))
            continue;
        const wxString text = wxString::FromUTF8(name);
        if (text.empty() || text == "vault.conf")
            continue;  // a name that is not UTF-8 cannot be addressed again
        names->push_back(text);
    }
    return true;
}

} // namespace fx
