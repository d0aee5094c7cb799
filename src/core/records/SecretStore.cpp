/*
 * Builds the secret store errors, each with a user-facing message, and implements the in-memory
 * store as a map behind one mutex. The factories are the way to make an error, since the
 * constructor is private.
 */
#include "core/records/SecretStore.hpp"

#include <fmt/format.h>

namespace pellora::core {

SecretStoreError::SecretStoreError(Kind kind, std::int32_t status, std::string message, std::string detail)
    : base::Error(std::move(message), std::move(detail)), m_kind(kind), m_status(status) {}

// An empty system message falls back to the number: status 5 reads "error 5" inside the
// parentheses.
SecretStoreError SecretStoreError::keychain(std::int32_t status, const std::string& systemMessage) {
    const std::string explanation = systemMessage.empty() ? fmt::format("error {}", status) : systemMessage;
    return SecretStoreError(Kind::keychain, status,
                            fmt::format("Pellora couldn't access the Keychain ({}).", explanation), {});
}

SecretStoreError SecretStoreError::invalidData() {
    return SecretStoreError(Kind::invalidData, 0, "A saved secret in the Keychain couldn't be read.", {});
}

// The detail plays no part in equality, so two file errors with different details compare equal.
SecretStoreError SecretStoreError::fileError(std::string technicalDetail) {
    return SecretStoreError(Kind::fileError, 0,
                            "Pellora couldn't save its secrets file. Check disk space and permissions.",
                            std::move(technicalDetail));
}

InMemorySecretStore::InMemorySecretStore(std::map<std::string, std::string> secrets) : m_storage(std::move(secrets)) {}

std::optional<std::string> InMemorySecretStore::get(const std::string& account) {
    std::lock_guard lock(m_mutex);
    const auto found = m_storage.find(account);
    if (found == m_storage.end()) return std::nullopt;
    // The copy is made before the lock is released, so a later set cannot change what the caller
    // holds.
    return found->second;
}

void InMemorySecretStore::set(const std::string& secret, const std::string& account) {
    std::lock_guard lock(m_mutex);
    // Adds the account or replaces its secret.
    m_storage[account] = secret;
}

void InMemorySecretStore::remove(const std::string& account) {
    std::lock_guard lock(m_mutex);
    // An unknown account is no error.
    m_storage.erase(account);
}

}  // namespace pellora::core
