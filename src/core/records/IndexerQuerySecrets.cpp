/*
 * Takes credentials out of indexer addresses into the secret store and puts them back when a
 * request is made. On the way in, split separates an address into a clean form and its secrets,
 * and moveOutNow stores these under accounts derived from the indexer's id. On the way out,
 * restore and restoreSolverNow look up the same accounts, add what the URL lacks and list the
 * values they added. Both directions must agree on the account names, and these depend on
 * lower-case parameter names.
 */
#include "core/records/IndexerQuerySecrets.hpp"

#include <algorithm>

#include "base/text/Text.hpp"

namespace pellora::core {

namespace {

// Expects a name already in lower case, as split passes it; "ApiKey" itself would not match.
bool isAPIKeyName(std::string_view lowerName) { return lowerName == "apikey" || lowerName == "api_key"; }

bool isOwnAccountName(std::string_view lowerName) {
    const auto& names = IndexerQuerySecrets::ownAccountNames;
    return std::find(names.begin(), names.end(), lowerName) != names.end();
}

}  // namespace

IndexerQuerySecrets::Split IndexerQuerySecrets::split(std::string_view address) {
    Split result{.address = std::string(address)};
    auto url = base::Url::parse(address);
    if (!url) return result;

    bool changed = false;
    if (url->userInfo && !url->userInfo->empty()) {
        result.userInfo = std::move(url->userInfo);
        url->userInfo.reset();
        changed = true;
    }
    const auto raw = url->percentEncodedQueryItems();
    const auto decoded = url->queryItems();
    // Names and values are judged decoded but copied raw, item by item, so both lists must line
    // up. If they do not, the query is left alone.
    if (raw && decoded && raw->size() == decoded->size()) {
        std::string kept;
        bool removed = false;
        for (std::size_t i = 0; i < raw->size(); ++i) {
            const auto name = base::toAsciiLower((*decoded)[i].name);
            const auto& value = (*decoded)[i].value;
            const bool hasValue = value && !value->empty();
            if (isAPIKeyName(name)) {
                // The first non-empty key wins. A parameter with an empty value is still removed
                // from the address, though nothing is recorded for it.
                if (hasValue && !result.apiKey) result.apiKey = *value;
            } else if (isOwnAccountName(name)) {
                // Repeated names keep their first non-empty value, because try_emplace does not
                // overwrite.
                if (hasValue) result.querySecrets.try_emplace(name, *value);
            } else {
                // The other items stay exactly as written.
                if (!kept.empty()) kept += '&';
                kept += (*raw)[i].name;
                // An item without "=" stays without it, so "flag" and "flag=" remain distinct.
                if ((*raw)[i].value) kept += "=" + *(*raw)[i].value;
                continue;
            }
            removed = true;
        }
        if (removed) {
            if (kept.empty())
                url->query.reset();
            else
                url->query = std::move(kept);
            changed = true;
        }
    }
    // Without a removal the original text is returned, not a reprinted URL; moveOutNow compares
    // the two texts to see whether there is anything to do.
    if (changed) result.address = url->toString();
    return result;
}

std::string IndexerQuerySecrets::queryAccount(const base::Uuid& indexerID, std::string_view name) {
    return "indexer." + indexerID.lowerText() + ".query." + std::string(name);
}

std::string IndexerQuerySecrets::userInfoAccount(const base::Uuid& indexerID) {
    return "indexer." + indexerID.lowerText() + ".userinfo";
}

std::string IndexerQuerySecrets::solverUserInfoAccount(const base::Uuid& indexerID) {
    return "indexer." + indexerID.lowerText() + ".flaresolverr.userinfo";
}

// Must name every account the functions above can produce, so a new kind of account has to be
// added here as well.
std::vector<std::string> IndexerQuerySecrets::accounts(const base::Uuid& indexerID) {
    std::vector<std::string> names{indexerAPIKeyAccount(indexerID)};
    for (const auto name : ownAccountNames) names.push_back(queryAccount(indexerID, name));
    names.push_back(userInfoAccount(indexerID));
    names.push_back(solverUserInfoAccount(indexerID));
    return names;
}

IndexerQuerySecrets::IndexerQuerySecrets(std::shared_ptr<SecretStore> store) : m_store(std::move(store)) {}

asio::awaitable<Indexer> IndexerQuerySecrets::moveOut(Indexer indexer) const {
    // There is no suspension here: the store is read and written on the thread that runs the
    // coroutine, once it is awaited.
    co_return moveOutNow(std::move(indexer));
}

namespace {

// Writes only what changes, so storing an unchanged record does not rewrite the secrets file.
void replaceSecret(SecretStore& store, const std::string& account, const std::string& secret) {
    if (store.get(account) != secret) store.set(secret, account);
}

}  // namespace

// An address without user info leaves the stored credentials alone, since that is how a record
// looks after an earlier move. Only an absent address removes them.
std::optional<std::string> IndexerQuerySecrets::moveOutSolverNow(const base::Uuid& indexerID,
                                                                 std::optional<std::string> address) const {
    if (!address) {
        // No solver: its credentials are no use to anything.
        const std::string account = solverUserInfoAccount(indexerID);
        if (m_store->get(account)) m_store->remove(account);
        return address;
    }
    auto url = base::Url::parse(*address);
    if (!url || !url->userInfo || url->userInfo->empty()) return address;
    replaceSecret(*m_store, solverUserInfoAccount(indexerID), *url->userInfo);
    url->userInfo.reset();
    return url->toString();
}

// Secrets are stored before the cleaned record is returned, so if the store throws, the caller
// does not receive an address whose credentials were lost.
Indexer IndexerQuerySecrets::moveOutNow(Indexer indexer) const {
    // Comes before the early return below, because the solver may carry credentials when the base
    // address has none.
    indexer.flareSolverrURL = moveOutSolverNow(indexer.id, std::move(indexer.flareSolverrURL));
    auto parts = split(indexer.baseURL);
    if (parts.address == indexer.baseURL) return indexer;

    const auto replace = [this](const std::string& account, const std::string& secret) {
        replaceSecret(*m_store, account, secret);
    };
    if (parts.apiKey) {
        // The account the indexer client reads the key from.
        const std::string account = indexerAPIKeyAccount(indexer.id);
        if (!indexer.credentialRef) indexer.credentialRef = account;
        const auto stored = m_store->get(account);
        // A non-empty stored key takes precedence over the one in the address, unlike the query
        // secrets and user info below, which replace what is stored.
        if (!stored || stored->empty()) m_store->set(*parts.apiKey, account);
    }
    for (const auto& [name, secret] : parts.querySecrets) replace(queryAccount(indexer.id, name), secret);
    if (parts.userInfo) replace(userInfoAccount(indexer.id), *parts.userInfo);
    indexer.baseURL = std::move(parts.address);
    return indexer;
}

IndexerQuerySecrets::Restored IndexerQuerySecrets::restoreSolverNow(base::Uuid indexerID, base::Url solverURL) const {
    Restored result{.url = std::move(solverURL)};
    base::Url& url = result.url;
    // User info already in the URL takes precedence over the stored one.
    if (url.userInfo || !url.host) return result;
    auto userInfo = m_store->get(solverUserInfoAccount(indexerID));
    if (!userInfo || userInfo->empty()) return result;
    url.userInfo = *userInfo;
    // The password can only be read once the user info is set, and the comparison must come before
    // userInfo is moved from below. It is listed separately from the full "user:password" text.
    if (auto password = url.password(); password && !password->empty() && *password != *userInfo) {
        result.secrets.push_back(std::move(*password));
    }
    result.secrets.push_back(std::move(*userInfo));
    return result;
}

// Adds the stored user info and query secrets, but not the API key, to a request URL.
asio::awaitable<IndexerQuerySecrets::Restored> IndexerQuerySecrets::restore(base::Uuid indexerID,
                                                                            base::Url requestURL) const {
    Restored result{.url = std::move(requestURL)};
    base::Url& url = result.url;
    if (!url.userInfo && url.host) {
        if (auto userInfo = m_store->get(userInfoAccount(indexerID)); userInfo && !userInfo->empty()) {
            url.userInfo = *userInfo;
            result.secrets.push_back(*userInfo);
            if (auto password = url.password(); password && !password->empty() && *password != *userInfo) {
                result.secrets.push_back(std::move(*password));
            }
        }
    }
    std::vector<std::string> present;
    if (const auto items = url.queryItems()) {
        for (const auto& item : *items) present.push_back(base::toAsciiLower(item.name));
    }
    for (const auto name : ownAccountNames) {
        // A parameter the request already has, in whatever letter case, is not added a second
        // time.
        if (std::find(present.begin(), present.end(), name) != present.end()) continue;
        auto secret = m_store->get(queryAccount(indexerID, name));
        if (!secret || secret->empty()) continue;
        // split stores the decoded value, so it is encoded again here; a bare "&" inside it would
        // otherwise start a new parameter. The list of secrets receives the decoded form.
        const std::string item = std::string(name) + "=" + base::percentEncode(*secret);
        url.query = url.query && !url.query->empty() ? *url.query + "&" + item : item;
        result.secrets.push_back(std::move(*secret));
    }
    co_return result;
}

}  // namespace pellora::core
