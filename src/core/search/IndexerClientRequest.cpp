// The indexer client's request step: every capabilities fetch and search of every implementation
// goes through performIndexerRequest.

#include <algorithm>
#include <exception>

#include "base/Date.hpp"
#include "base/SecretRedactor.hpp"
#include "base/async/Cancellation.hpp"
#include "base/http/HttpError.hpp"
#include "core/indexers/IndexerError.hpp"
#include "core/records/BuiltInProvider.hpp"
#include "core/records/IndexerQuerySecrets.hpp"
#include "core/search/IndexerBackoff.hpp"
#include "core/search/IndexerClient.hpp"

namespace pellora::core {

namespace {

constexpr double kSolverTimeoutFloor = 90;
constexpr std::string_view kBuiltInAccept = "application/json, application/rss+xml, application/xml, text/html, */*";

// What a failed send means for the search: an IndexerError, or the cancellation rethrown.
IndexerError mapTransportError(const std::exception_ptr& thrown, const std::optional<std::string>& apiKey) {
    if (base::isCancellation(thrown)) std::rethrow_exception(thrown);
    try {
        std::rethrow_exception(thrown);
    } catch (const IndexerError& error) {
        return error;
    } catch (const base::HttpError& error) {
        switch (error.code()) {
            case base::HttpErrorCode::cancelled:
                base::throwCancellation();
            case base::HttpErrorCode::timedOut:
                return IndexerError::timeout();
            case base::HttpErrorCode::dataLengthExceedsMaximum:
                return IndexerError::responseTooLarge();
            default:
                break;
        }
        std::string description = error.userMessage();
        if (!error.technicalDetail().empty()) description += " (" + error.technicalDetail() + ")";
        return IndexerError::network(base::SecretRedactor::redact(description, {}));
    } catch (const std::exception& error) {
        std::vector<std::string> secrets;
        if (apiKey) secrets.push_back(*apiKey);
        return IndexerError::network(base::SecretRedactor::redact(error.what(), secrets));
    } catch (...) {
        return IndexerError::network("An unknown error ended the request.");
    }
}

bool retryable(const IndexerError& error) {
    const auto kind = error.kind();
    return kind == IndexerError::Kind::rateLimited || kind == IndexerError::Kind::serverError ||
           kind == IndexerError::Kind::timeout;
}

}  // namespace

IndexerHTTPRequest IndexerClient::buildRequest(const IndexerDefinition& definition, const base::Url& url,
                                               const std::optional<std::string>& apiKey) const {
    const bool prowlarr = definition.implementation == "prowlarr";
    IndexerHTTPRequest request;
    request.url = url;
    request.timeout = m_configuration.requestTimeout;
    if (definition.flareSolverrURL && request.timeout < kSolverTimeoutFloor) request.timeout = kSolverTimeoutFloor;
    request.headers["User-Agent"] = m_configuration.userAgent;
    if (prowlarr) {
        request.headers["Accept"] = "application/json";
        if (apiKey && !apiKey->empty()) request.headers["X-Api-Key"] = *apiKey;
    } else if (builtInProvider(definition.implementation)) {
        request.headers["Accept"] = std::string(kBuiltInAccept);
    }
    request.method = "GET";
    if (!prowlarr) request.flareSolverrURL = definition.flareSolverrURL;
    request.maxResponseBytes = static_cast<std::size_t>(std::max<std::int64_t>(0, m_configuration.maxResponseBytes));
    return request;
}

void IndexerClient::storeTorlockResponse(const std::string& url, const std::string& body) {
    const double now = m_clock->now();
    std::erase_if(m_torlockResponseCache, [now](const auto& entry) { return entry.second.expiry <= now; });
    if (m_torlockResponseCache.size() >= kTorlockCacheCapacity && !m_torlockResponseCache.contains(url)) {
        const auto oldest =
            std::min_element(m_torlockResponseCache.begin(), m_torlockResponseCache.end(),
                             [](const auto& a, const auto& b) { return a.second.expiry < b.second.expiry; });
        m_torlockResponseCache.erase(oldest);
    }
    m_torlockResponseCache[url] = CachedResponse{body, now + kTorlockCacheSeconds};
}

asio::awaitable<IndexerClient::Fetched> IndexerClient::performIndexerRequest(base::Url url,
                                                                             std::optional<std::string> apiKey) {
    const IndexerDefinition current = definition();
    const bool torlock = current.implementation == "torlock";
    const std::string cacheKey = url.toString();
    if (torlock) {
        const auto cached = m_torlockResponseCache.find(cacheKey);
        if (cached != m_torlockResponseCache.end() && cached->second.expiry > m_clock->now()) {
            co_return Fetched{cached->second.body, 0};
        }
    }

    IndexerHTTPRequest request = buildRequest(current, url, apiKey);
    if (request.flareSolverrURL) {
        // The solver's credentials live in the secret store, not in the stored address.
        try {
            request.flareSolverrURL =
                IndexerQuerySecrets(m_secrets).restoreSolverNow(current.id, std::move(*request.flareSolverrURL)).url;
        } catch (...) {
            throw IndexerError::invalidConfiguration("The challenge solver's saved credentials couldn't be read.");
        }
    }
    for (std::int64_t attempt = 0;; ++attempt) {
        const double tokenWait = m_bucket.acquireToken(m_clock->now());
        if (tokenWait > 0) co_await m_clock->sleep(tokenWait);

        const double start = m_clock->now();
        std::optional<IndexerHTTPResponse> response;
        std::exception_ptr thrown;
        try {
            IndexerHTTPRequest sent = request;
            response = co_await m_transport->send(std::move(sent));
        } catch (...) {
            thrown = std::current_exception();
        }

        std::optional<IndexerError> failure;
        std::optional<double> serverWait;
        if (response && response->statusCode >= 200 && response->statusCode <= 299) {
            if (response->body.size() > request.maxResponseBytes.value_or(response->body.size())) {
                throw IndexerError::responseTooLarge();
            }
            if (torlock) storeTorlockResponse(cacheKey, response->body);
            co_return Fetched{std::move(response->body), std::max(0.0, m_clock->now() - start)};
        }
        if (response) {
            const std::optional<double> retryAfter =
                IndexerBackoff::parseRetryAfter(response->header("Retry-After"), base::currentDate());
            const std::int64_t status = response->statusCode;
            if (status == 401) throw IndexerError::authenticationFailed("HTTP 401");
            if (status == 429) {
                failure = IndexerError::rateLimited(retryAfter);
            } else if (status >= 500 && status <= 599) {
                failure = IndexerError::serverError(status);
            } else {
                throw IndexerError::httpStatus(status);
            }
            serverWait = retryAfter;
        } else {
            failure = mapTransportError(thrown, apiKey);
            if (!retryable(*failure)) throw *failure;
        }

        if (m_configuration.maxAttempts <= 0 || attempt + 1 >= m_configuration.maxAttempts) throw *failure;
        double delay = IndexerBackoff::delay(attempt, m_configuration.backoffBase, m_configuration.backoffMax,
                                             m_configuration.backoffJitter, m_random());
        if (serverWait) {
            if (*serverWait > m_configuration.backoffMax) throw *failure;
            delay = std::max(delay, *serverWait);
            m_bucket.blockUntil(m_clock->now() + delay);
        }
        co_await m_clock->sleep(delay);
    }
}

}  // namespace pellora::core
