#include "core/vault/VaultIndex.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <memory>

namespace fx {

namespace {

const wxString kGroup = "/FileManager/";

struct DirCloser {
    void operator()(DIR* d) const { ::closedir(d); }
};

} // namespace

VaultIndex::VaultIndex(const wxString& vaultDir)
    : file_(OpenConfigFile(vaultDir + "/vault.conf"))
{
}

VaultIndex::~VaultIndex() = default;  // the file object saves pending changes

wxString VaultIndex::KeyFor(const wxString& fileName) const
{
    return ReadVerbatim(file_.get(), kGroup + fileName, "Unknown");
}

void VaultIndex::Record(const wxString& fileName, const wxString& keyName)
{
    file_->Write(kGroup + fileName, keyName);
    Save();
}

void VaultIndex::Forget(const wxString& fileName)
{
    file_->DeleteEntry(kGroup + fileName, true);
    Save();
}

bool VaultIndex::Save()
{
    return file_->Save();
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
