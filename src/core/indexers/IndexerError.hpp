#pragma once
// The error of every indexer operation: one of 13 kinds with its payload, a user sentence, a technical
// detail and two flags that drive retries and indexer health. A plain value; any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/Error.hpp"

namespace pellora::core {

class IndexerError : public base::Error {
public:
    enum class Kind {
        invalidConfiguration,
        authenticationFailed,
        rateLimited,
        serverError,
        httpStatus,
        network,
        malformedResponse,
        apiError,
        unsupportedSearch,
        timeout,
        responseTooLarge,
        challengeSolverFailed,
        cancelled,
    };

    static IndexerError invalidConfiguration(std::string message);
    static IndexerError authenticationFailed(std::string detail);
    static IndexerError rateLimited(std::optional<double> retryAfter);
    static IndexerError serverError(std::int64_t status);
    static IndexerError httpStatus(std::int64_t status);
    static IndexerError network(std::string message);
    static IndexerError malformedResponse(std::string message);
    static IndexerError apiError(std::int64_t code, std::string description);
    static IndexerError unsupportedSearch(std::string message);
    static IndexerError timeout();
    static IndexerError responseTooLarge();
    static IndexerError challengeSolverFailed();
    static IndexerError cancelled();

    // The error for an error code and text from an indexer's API: secret query values in the text are
    // redacted; codes 100 to 102 are credential failures, every other code an API error.
    static IndexerError fromAPIError(std::int64_t code, std::string description);

    Kind kind() const noexcept { return m_kind; }
    // The text payload: the message, detail or description (empty for the kinds without one), with
    // the user information of any address in it masked.
    const std::string& text() const noexcept { return m_text; }
    // The status of serverError and httpStatus, the code of apiError; 0 otherwise.
    std::int64_t code() const noexcept { return m_code; }
    const std::optional<double>& retryAfter() const noexcept { return m_retryAfter; }

    bool isRetryable() const noexcept;
    bool countsAgainstHealth() const noexcept;

    // The same error with every text payload passed through the secret redactor with these secrets.
    IndexerError redacted(const std::vector<std::string>& secrets) const;

    friend bool operator==(const IndexerError& a, const IndexerError& b) noexcept {
        return a.m_kind == b.m_kind && a.m_text == b.m_text && a.m_code == b.m_code && a.m_retryAfter == b.m_retryAfter;
    }

private:
    IndexerError(Kind kind, std::string text, std::int64_t code, std::optional<double> retryAfter);

    Kind m_kind;
    std::string m_text;
    std::int64_t m_code;
    std::optional<double> m_retryAfter;
};

}  // namespace pellora::core
