#pragma once
// Why a metadata request failed, with the sentence the user sees. The payload texts of
// `decoding`, `invalidRequest` and `unknown` are technical details; only the last two are shown.

#include <cstdint>
#include <optional>
#include <string>

#include "base/Error.hpp"

namespace pellora::core {

class MetadataError : public base::Error {
public:
    enum class Kind { rateLimited, server, decoding, invalidRequest, unknown, invalidAPIKey, notFound, offline };

    // The service kept answering 429; `retryAfter` is the wait it asked for, in seconds.
    static MetadataError rateLimited(std::optional<double> retryAfter);
    // Any other unexpected status, with the service's status message when its body had one.
    static MetadataError server(std::int64_t status, std::optional<std::string> message);
    static MetadataError decoding(std::string detail);
    static MetadataError invalidRequest(std::string path);
    static MetadataError unknown(std::string description);
    static MetadataError invalidAPIKey();
    static MetadataError notFound();
    static MetadataError offline();

    Kind kind() const noexcept { return m_kind; }
    const std::optional<double>& retryAfter() const noexcept { return m_retryAfter; }
    std::int64_t status() const noexcept { return m_status; }
    // The server's message (`server`) or the payload text (`decoding`, `invalidRequest`, `unknown`).
    const std::optional<std::string>& text() const noexcept { return m_text; }

    // The user-facing sentence, built from the case and its payload.
    std::string errorDescription() const;

    friend bool operator==(const MetadataError& a, const MetadataError& b) noexcept {
        return a.m_kind == b.m_kind && a.m_retryAfter == b.m_retryAfter && a.m_status == b.m_status &&
               a.m_text == b.m_text;
    }

private:
    MetadataError(Kind kind, std::optional<double> retryAfter, std::int64_t status, std::optional<std::string> text);

    Kind m_kind;
    std::optional<double> m_retryAfter;
    std::int64_t m_status = 0;
    std::optional<std::string> m_text;
};

// The sentence of an error value; what MetadataError::errorDescription() returns.
std::string metadataErrorSentence(MetadataError::Kind kind, const std::optional<double>& retryAfter,
                                  std::int64_t status, const std::optional<std::string>& text);

}  // namespace pellora::core
