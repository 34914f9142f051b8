#include "core/keys/KeyStore.h"

#include <memory>
#include <new>
#include <stdexcept>

#include <wx/config.h>
#include <wx/filefn.h>
#include <wx/log.h>

#include "core/config/Keychain.h"
#include "core/crypto/Crypto.h"
#include "core/crypto/Random.h"
#include "core/crypto/Secret.h"

namespace fx {

namespace {

constexpr size_t kKeyBytes = 32;

wxString KeyGroup(int index)
{
    return wxString::Format("/KeyManager/Key%d", index);
}

wxConfigBase* Config()
{
    return wxConfigBase::Get(false);
}

// One record as stored under "/KeyManager/Key<index>" of `cfg`, with the
// usual defaults; names and passwords exactly as written.
KeyRecord ReadRecord(wxConfigBase* cfg, int index)
{
    const wxString group = KeyGroup(index);
    KeyRecord record;
    long type = 0;
    cfg->Read(group + "/type", &type, 0L);
    record.type = static_cast<int>(type);
    record.name = ReadVerbatim(cfg, group + "/name", "Unknown");
    record.password = ReadVerbatim(cfg, group + "/password", wxString());
    return record;
}

// "/KeyManager/numKeys" of `cfg`, never below 0.
long ReadCount(wxConfigBase* cfg)
{
    long count = 0;
    cfg->Read("/KeyManager/numKeys", &count, 0L);
    return count < 0 ? 0 : count;
}

// Room for `more` records; false when there is no memory for them.
bool Reserve(std::vector<KeyRecord>& records, size_t more)
{
    try {
        if (more > records.max_size() - records.size())
            return false;
        records.reserve(records.size() + more);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
}

} // namespace

bool KeyNameFits(const wxString& name)
{
    return name.utf8_str().length() <= kMaxKeyNameBytes;
}

bool GenerateKeyText(wxString* text)
{
    SecretBytes<kKeyBytes> raw;
    wxString error;
    bool setupFailed = false;
    if (!RandomBytes(raw.data(), raw.size(), &error, &setupFailed)) {
        if (setupFailed)
            wxLogError("Error setting up PRNG, err = %s", error);
        else
            wxLogError("Error reading PRNG for key");
        return false;
    }
    if (!EncodeBase64(raw.data(), raw.size(), text, &error)) {
        wxLogError("Error encoding key, err = %s", error);
        return false;
    }
    return true;
}

void KeyStore::Load()
{
    records_.clear();
    wxConfigBase* cfg = Config();
    if (!cfg)
        return;
    const long count = ReadCount(cfg);
    if (count == 0 || !Reserve(records_, static_cast<size_t>(count)))
        return;
    for (int i = 0; i < count; ++i)
        records_.push_back(ReadRecord(cfg, i));
}

int KeyStore::IndexOf(const wxString& name) const
{
    for (size_t i = 0; i < records_.size(); ++i)
        if (records_[i].name == name)
            return static_cast<int>(i);
    return -1;
}

const KeyRecord* KeyStore::FindKey(const wxString& name) const
{
    const int i = IndexOf(name);
    return i < 0 ? nullptr : &records_[i];
}

const KeyRecord* KeyStore::FindForStoredName(const std::string& stored) const
{
    for (const KeyRecord& r : records_)
        if (r.name.utf8_string() == stored)
            return &r;
    if (stored.size() != kMaxKeyNameBytes)
        return nullptr;
    // A full field may be the cut form of a longer name: accept it only when
    // exactly one name begins with it.
    const KeyRecord* found = nullptr;
    for (const KeyRecord& r : records_) {
        if (r.name.utf8_string().compare(0, stored.size(), stored) == 0) {
            if (found)
                return nullptr;
            found = &r;
        }
    }
    return found;
}

void KeyStore::WriteKey(int index, const KeyRecord& record)
{
    wxConfigBase* cfg = Config();
    if (!cfg)
        return;
    const wxString group = KeyGroup(index);
    cfg->Write(group + "/type", static_cast<long>(record.type));
    cfg->Write(group + "/name", record.name);
    cfg->Write(group + "/password", record.password);
}

void KeyStore::DeleteKeyGroup(int index)
{
    if (wxConfigBase* cfg = Config())
        cfg->DeleteGroup(KeyGroup(index));
}

void KeyStore::Commit() const
{
    if (wxConfigBase* cfg = Config())
        cfg->Write("/KeyManager/numKeys", static_cast<long>(records_.size()));
    // A key made, changed or imported must survive a crash: save at once.
    SaveKeychain();
}

void KeyStore::Append(const KeyRecord& record)
{
    records_.push_back(record);
    WriteKey(Count() - 1, record);
    Commit();
}

void KeyStore::Replace(int index, const KeyRecord& record)
{
    if (index < 0 || index >= Count())
        return;
    records_[index] = record;
    WriteKey(index, record);
    Commit();
}

void KeyStore::Remove(int index)
{
    const int count = Count();
    if (index < 0 || index >= count)
        return;
    for (int k = index + 1; k < count; ++k)
        WriteKey(k - 1, records_[k]);
    DeleteKeyGroup(count - 1);
    records_.erase(records_.begin() + index);
    Commit();
}

KeyStore::ImportResult KeyStore::Import(const wxString& path)
{
    ImportResult result;
    std::unique_ptr<ConfigFile> file;
    {
        // Whatever was dropped is only looked at; a file that is not a key
        // file simply holds no keys.
        wxLogNull quiet;
        file = OpenConfigFile(path);
    }
    const long n = ReadCount(file.get());
    if (n == 0 || !Reserve(records_, static_cast<size_t>(n)))
        return result;
    for (int i = 0; i < n; ++i) {
        const KeyRecord record = ReadRecord(file.get(), i);
        if (!IsUnique(record.name)) {
            result.refused.push_back(record.name);
            continue;
        }
        records_.push_back(record);
        WriteKey(Count() - 1, record);
        result.added.push_back(record.name);
    }
    if (!result.added.empty())
        Commit();
    return result;
}

bool KeyStore::Export(const KeyRecord& record, const wxString& path)
{
    // The user agreed to replace the file: start it empty, so that it holds
    // this one key and nothing else, created owner-only.
    if (wxFileExists(path)) {
        wxLogNull quiet;
        wxRemoveFile(path);
    }
    std::unique_ptr<ConfigFile> file = OpenConfigFile(path);
    if (!file->Write("/KeyManager/numKeys", 1L))
        wxLogInfo("Could not write numKeys");
    if (!file->Write("/KeyManager/Key0/type", static_cast<long>(record.type)))
        wxLogInfo("Could not write key type");
    if (!file->Write("/KeyManager/Key0/name", record.name))
        wxLogInfo("Could not write key name");
    if (!file->Write("/KeyManager/Key0/password", record.password))
        wxLogInfo("Could not write key password");

    bool saved = false;
    {
        // A failed save is reported once, below, at informational level; the
        // retry when the object goes stays quiet as well.
        wxLogNull quiet;
        saved = file->Save();
        file.reset();
    }
    if (!saved)
        wxLogInfo("Could not save the key file %s", path);
    return saved;
}

} // namespace fx
