#pragma once
// The legacy secret store: generic passwords in the desktop's Secret Service, filed under one
// service name and the account name, read once by the migration into the secrets file. A session
// without a bus or without a Secret Service on it holds nothing. Any thread; calls block on D-Bus.

#include <optional>
#include <string>

#include "core/records/SecretStore.hpp"

namespace pellora::core {

class KeychainSecretStore final : public SecretStore {
public:
    explicit KeychainSecretStore(std::string service = defaultService);

    // The application's identifier, under which the earlier versions filed their keys.
    static constexpr const char* defaultService = "app.pellora.Pellora";

    std::optional<std::string> get(const std::string& account) override;
    void set(const std::string& secret, const std::string& account) override;
    void remove(const std::string& account) override;

private:
    std::string m_service;
};

}  // namespace pellora::core
