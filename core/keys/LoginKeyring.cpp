// SPDX-License-Identifier: Apache-2.0
#include "core/keys/LoginKeyring.h"

#include <algorithm>

#include <libsecret/secret.h>
#include <wx/translation.h>

namespace fx {

namespace {

// Store, lookup and clear all pass this one schema, so what one writes the others match. It is
// static because the pointer handed out must outlive the call; the null name ends the attribute
// list.
const SecretSchema* Schema()
{
    // The path alone names the item: one passphrase per keychain file.
    static const SecretSchema schema = {
        kLoginKeyringSchema,
        SECRET_SCHEMA_NONE,
        {
            {kLoginKeyringPathAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };
    return &schema;
}

// Takes the error's text and frees it.
KeyringResult Unavailable(GError* error, const char* fallback)
{
    // The error's own text wins. Without an error the fallback is translated here, so the caller
    // only marks it with wxTRANSLATE; it must not be null then.
    KeyringResult r {KeyringStatus::Unavailable,
                     error ? wxString::FromUTF8(error->message) : *fallback ? wxGetTranslation(fallback) : wxString()};
    if (error)
        g_error_free(error);
    return r;
}

} // namespace

KeyringResult RememberPassphrase(const wxString& keychainPath, const SecretString& passphrase)
{
    const std::string path = keychainPath.utf8_string();
    const std::string label = "theFerrox keychain " + path;
    // The value is copied into the library's non-pageable memory, which it wipes.
    SecretValue* value = secret_value_new(passphrase.bytes.data(), static_cast<gssize>(passphrase.bytes.size()),
                                          "text/plain");
    GError* error = nullptr;
    // Blocks until the service answers. The attributes follow as name and value pairs, and the
    // closing nullptr ends that variadic list.
    const gboolean stored = secret_password_store_binary_sync(Schema(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                                                              value, nullptr, &error, kLoginKeyringPathAttribute,
                                                              path.c_str(), nullptr);
    // Released before the result is looked at, so the failure return does not leak it.
    secret_value_unref(value);
    if (!stored)
        return Unavailable(error, wxTRANSLATE("the login keyring did not store the passphrase"));
    return {};
}

KeyringResult LookUpPassphrase(const wxString& keychainPath, SecretString& passphrase)
{
    // clear() alone could leave the old characters in the buffer, so they are overwritten first,
    // whatever the lookup then finds.
    if (!passphrase.bytes.empty())
        Wipe(&passphrase.bytes[0], passphrase.bytes.size());
    passphrase.bytes.clear();
    const std::string path = keychainPath.utf8_string();
    GError* error = nullptr;
    SecretValue* value = secret_password_lookup_binary_sync(Schema(), nullptr, &error, kLoginKeyringPathAttribute,
                                                            path.c_str(), nullptr);
    // A null value has two meanings, so the error is checked first: without one, nothing is stored
    // for this path.
    if (error)
        return Unavailable(error, "");
    if (!value)
        return {KeyringStatus::NotFound, wxString()};
    gsize size = 0;
    const gchar* bytes = secret_value_get(value, &size);
    // Copied once into the caller's string at its final size.
    passphrase.bytes.assign(size, '\0');
    if (size)
        std::copy(bytes, bytes + size, &passphrase.bytes[0]);
    // The bytes belong to the value, so its reference is held until they are copied.
    secret_value_unref(value);
    return {};
}

KeyringResult ForgetPassphrase(const wxString& keychainPath)
{
    const std::string path = keychainPath.utf8_string();
    GError* error = nullptr;
    const gboolean removed =
        secret_password_clear_sync(Schema(), nullptr, &error, kLoginKeyringPathAttribute, path.c_str(), nullptr);
    // FALSE comes back both for a failure and for no match; the error tells them apart.
    if (error)
        return Unavailable(error, "");
    if (!removed)
        return {KeyringStatus::NotFound, wxString()};
    return {};
}

void DisconnectLoginKeyring()
{
    secret_service_disconnect();
}

} // namespace fx
