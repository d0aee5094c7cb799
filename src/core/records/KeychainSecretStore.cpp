/*
 * Keeps secrets in the desktop's Secret Service through libsecret's blocking calls, each entry
 * found by its service and account attributes. Every operation first checks that a session bus
 * seems to exist. When no service can be reached, reading finds nothing and removing does nothing,
 * but storing throws, because the caller would otherwise believe the secret was kept. Other
 * libsecret errors become SecretStoreError.
 */
#include "core/records/KeychainSecretStore.hpp"

#include <cstdlib>
#include <filesystem>
#include <string>

#include <libsecret/secret.h>

#include "base/XdgFolders.hpp"

namespace pellora::core {

namespace {

// With DONT_MATCH_NAME a lookup compares only the attributes, so entries saved under another
// schema name are found too. The entry with the null name ends the attribute list, and the schema
// is static so that the returned pointer stays valid.
const SecretSchema* legacySchema() {
    static const SecretSchema schema = {"app.pellora.GenericPassword",
                                        SECRET_SCHEMA_DONT_MATCH_NAME,
                                        {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                         {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                         {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                        0,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr};
    return &schema;
}

// Without a session bus there is no Secret Service; checked first so that no bus is autolaunched.
bool sessionBusReachable() {
    // A non-empty variable is taken at its word, without connecting. Otherwise the usual "bus"
    // socket in the runtime folder is looked for; the error_code overload makes a failed check
    // count as absent instead of throwing.
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address) return true;
    const auto runtime = base::xdgRuntimeFolder();
    std::error_code ec;
    return runtime && std::filesystem::exists(*runtime / "bus", ec);
}

// No bus or no Secret Service on it counts as an empty store; anything else is the store's failure.
bool meansNoService(const GError* error) { return error->domain == G_DBUS_ERROR || error->domain == G_IO_ERROR; }

// Takes ownership of the error. Code and message are copied out before it is freed, since the
// exception needs both afterwards.
[[noreturn]] void fail(GError* error) {
    const int code = error->code;
    const std::string message = error->message ? error->message : "";
    g_error_free(error);
    throw SecretStoreError::keychain(code, message);
}

}  // namespace

KeychainSecretStore::KeychainSecretStore(std::string service) : m_service(std::move(service)) {}

std::optional<std::string> KeychainSecretStore::get(const std::string& account) {
    if (!sessionBusReachable()) return std::nullopt;
    GError* error = nullptr;
    gchar* password = secret_password_lookup_sync(legacySchema(), nullptr, &error, "service", m_service.c_str(),
                                                  "account", account.c_str(), nullptr);
    // A null password means either an error or no such entry, so the error has to be examined
    // first.
    if (error) {
        if (meansNoService(error)) {
            g_error_free(error);
            return std::nullopt;
        }
        fail(error);
    }
    if (!password) return std::nullopt;
    // The text is checked and copied before the password is released, and the throw comes after
    // that, so the buffer is freed on both paths. Bytes that are not UTF-8 are reported as invalid
    // data, not as a missing secret.
    const bool text = g_utf8_validate(password, -1, nullptr);
    std::string secret = text ? std::string(password) : std::string();
    secret_password_free(password);
    if (!text) throw SecretStoreError::invalidData();
    return secret;
}

void KeychainSecretStore::set(const std::string& secret, const std::string& account) {
    if (!sessionBusReachable()) throw SecretStoreError::keychain(G_DBUS_ERROR_SERVICE_UNKNOWN);
    GError* error = nullptr;
    const std::string label = m_service + " " + account;
    // The label is only what a key manager displays; the attributes identify the entry, so storing
    // again for the same account replaces its secret. The final nullptr ends the attribute list
    // and must stay.
    secret_password_store_sync(legacySchema(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret.c_str(), nullptr,
                               &error, "service", m_service.c_str(), "account", account.c_str(), nullptr);
    if (error) fail(error);
}

void KeychainSecretStore::remove(const std::string& account) {
    if (!sessionBusReachable()) return;
    GError* error = nullptr;
    // The returned flag is not needed: when nothing matched, no error is set, so removing an
    // unknown account succeeds quietly.
    secret_password_clear_sync(legacySchema(), nullptr, &error, "service", m_service.c_str(), "account",
                               account.c_str(), nullptr);
    if (error) {
        if (meansNoService(error)) {
            g_error_free(error);
            return;
        }
        fail(error);
    }
}

}  // namespace pellora::core
