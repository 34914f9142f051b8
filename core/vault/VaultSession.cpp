// SPDX-License-Identifier: Apache-2.0
#include "core/vault/VaultSession.h"

#include <cerrno>
#include <new>
#include <utility>

#include <sys/stat.h>

#include "core/io/File.h"

namespace fx {

VaultSession::VaultSession() = default;

VaultSession::~VaultSession()
{
    Close();
}

Outcome VaultSession::Open(const wxString& dir, const std::vector<KeyRecord>& keys, FileListing* files)
{
    // The new index is read before the open one is written: a failure leaves
    // the open vault as it was.
    std::unique_ptr<VaultIndex> index(new (std::nothrow) VaultIndex(dir));
    if (index)
        index->KnowKeysOf(keys);
    FileListing listed;
    if (index && !OpenVault(dir, *index, keys, &listed))
        return Describe(Status::OpenDirFailed, dir, SysText(errno));
    Close();
    if (!index)
        return Describe(Status::IndexFailed, wxString(), SysText(ENOMEM));
    index_ = std::move(index);
    dir_ = dir;
    if (files)
        *files = std::move(listed);
    return Outcome();
}

Outcome VaultSession::Reopen(const std::vector<KeyRecord>& keys, FileListing* files)
{
    if (!index_)
        return Describe(Status::NoVault);
    // What this window changed is on disk before the folder is read again.
    // A failed save logs it and keeps the changes for the next one.
    (void)index_->Save();
    const wxString dir = dir_;  // Open clears dir_ on its way
    return Open(dir, keys, files);
}

void VaultSession::Close()
{
    index_.reset();  // writes the index if it changed
    dir_.clear();
}

std::optional<wxString> VaultSession::OpenPath() const
{
    if (!index_)
        return std::nullopt;
    return dir_;
}

Outcome CreateVaultFolder(const wxString& dir)
{
    if (::mkdir(OsPath(dir).c_str(), 0777) != 0)
        return Describe(Status::CreateDirFailed, dir, SysText(errno));
    return Outcome();
}

} // namespace fx
