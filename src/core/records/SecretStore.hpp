#pragma once
// Where API keys and tokens live, by account name: never in the database. SecretStore is the small
// interface every component that reads or writes keys takes; InMemorySecretStore backs fixture and
// demo modes and an indexer's connection test. Implementations may be called from any thread.

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "base/Error.hpp"

namespace pellora::core {

class SecretStoreError : public base::Error {
public:
    enum class Kind { keychain, invalidData, fileError };

    // The legacy system store refused access; `systemMessage` is its explanation of `status`, empty
    // when it has none.
    static SecretStoreError keychain(std::int32_t status, const std::string& systemMessage = {});
    static SecretStoreError invalidData();
    static SecretStoreError fileError(std::string technicalDetail = {});

    Kind kind() const noexcept { return m_kind; }
    std::int32_t status() const noexcept { return m_status; }

    friend bool operator==(const SecretStoreError& a, const SecretStoreError& b) {
        return a.m_kind == b.m_kind && a.m_status == b.m_status;
    }

private:
    SecretStoreError(Kind kind, std::int32_t status, std::string message, std::string detail);
    Kind m_kind;
    std::int32_t m_status;
};

class SecretStore {
public:
    virtual ~SecretStore() = default;
    // Account names are used exactly as given (no trimming, no case folding).
    virtual std::optional<std::string> get(const std::string& account) = 0;
    virtual void set(const std::string& secret, const std::string& account) = 0;
    virtual void remove(const std::string& account) = 0;
};

// Account names in use.
inline constexpr const char* kMetadataCredentialAccount = "tmdb.credential";

// A map that lives as long as the object; never fails.
class InMemorySecretStore final : public SecretStore {
public:
    explicit InMemorySecretStore(std::map<std::string, std::string> secrets = {});
    std::optional<std::string> get(const std::string& account) override;
    void set(const std::string& secret, const std::string& account) override;
    void remove(const std::string& account) override;

private:
    std::mutex m_mutex;
    std::map<std::string, std::string> m_storage;
};

}  // namespace pellora::core
