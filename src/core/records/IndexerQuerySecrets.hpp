#pragma once
// Credentials that an indexer's address may carry are kept out of the stored address. The apikey and
// api_key query items become the indexer's API key; passkey, token and password items and the user
// information ("user:password@") each get an account of their own, because a tracker expects them
// under their own names. The user information of the indexer's challenge-solver address gets an
// account too. They are put back, in memory only, when a request address is built.
// A small value over the shared secret store, which it calls on the caller's executor.

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <asio/awaitable.hpp>

#include "base/Url.hpp"
#include "base/Uuid.hpp"
#include "core/records/Indexer.hpp"
#include "core/records/SecretStore.hpp"

namespace pellora::core {

class IndexerQuerySecrets {
public:
    // The query items kept under an account of their own, in the order they are put back.
    static constexpr std::array<std::string_view, 3> ownAccountNames{"passkey", "token", "password"};

    // An address taken apart. Pure.
    struct Split {
        // The address without any credential, everything else exactly as written; the text as given
        // when it does not parse.
        std::string address;
        // The first non-empty apikey or api_key value, decoded.
        std::optional<std::string> apiKey;
        // Lower-case name of each passkey, token and password item to its first non-empty value, decoded.
        std::map<std::string, std::string, std::less<>> querySecrets;
        // The user information as written (percent-encoded), when there was any.
        std::optional<std::string> userInfo;

        friend bool operator==(const Split&, const Split&) = default;
    };
    static Split split(std::string_view address);

    // "indexer.<lower-case id>.query.<name>" and "indexer.<lower-case id>.userinfo".
    static std::string queryAccount(const base::Uuid& indexerID, std::string_view name);
    static std::string userInfoAccount(const base::Uuid& indexerID);
    // "indexer.<lower-case id>.flaresolverr.userinfo": the user information of the solver's address.
    static std::string solverUserInfoAccount(const base::Uuid& indexerID);
    // Every account an indexer's credentials may sit under: its API key, each query credential and
    // the user information (the row's own `credentialRef` is the caller's to add).
    static std::vector<std::string> accounts(const base::Uuid& indexerID);

    explicit IndexerQuerySecrets(std::shared_ptr<SecretStore> store);

    // The record as it may be stored: its address without credentials. An API key found there goes
    // to the API-key account ("indexer.<lower-case id>.apikey", also set as `credentialRef` when that
    // is absent) unless a key is stored already; each other credential replaces what its own account
    // held. Throws the store's error.
    asio::awaitable<Indexer> moveOut(Indexer indexer) const;
    // The same, blocking on the store: for the threads where blocking work runs. The solver address
    // loses its user information too, which replaces what the solver's account held.
    Indexer moveOutNow(Indexer indexer) const;
    // A challenge-solver address as it may be stored, its user information moved to the solver's
    // account as above; no address removes that account. Blocks on the store; throws its error.
    std::optional<std::string> moveOutSolverNow(const base::Uuid& indexerID, std::optional<std::string> address) const;

    struct Restored {
        base::Url url;
        // The secrets put back (decoded), for redacting texts that may quote the address.
        std::vector<std::string> secrets;
    };
    // A request address built from the indexer's definition, with the stored credentials put back:
    // the user information when the address has none, then each passkey, token and password item
    // that its query lacks, appended in that order. Throws the store's error.
    asio::awaitable<Restored> restore(base::Uuid indexerID, base::Url requestURL) const;
    // The solver address with its stored user information put back when it has none. Blocks on
    // the store; throws its error.
    Restored restoreSolverNow(base::Uuid indexerID, base::Url solverURL) const;

private:
    std::shared_ptr<SecretStore> m_store;
};

}  // namespace pellora::core
