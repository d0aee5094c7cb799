#pragma once
// How the download manager's own operations fail. Each case has a sentence for the user and a
// plain textual form (the case name, then its values in parentheses) that health messages quote.

#include <cstdint>
#include <string>

#include "base/Error.hpp"
#include "base/InfoHash.hpp"

namespace pellora::engine {

class DownloadManagerError : public base::Error {
public:
    enum class Kind {
        insufficientSpace,    // required (size plus reserve) and available bytes
        alreadyManaged,       // the stored row's info hash
        torrentStillInError,  // an info hash; raised by the release automation
        noDownloadLink,
        unsupportedPayload,
    };

    static DownloadManagerError insufficientSpace(std::int64_t required, std::int64_t available);
    static DownloadManagerError alreadyManaged(base::InfoHash infoHash);
    static DownloadManagerError torrentStillInError(base::InfoHash infoHash);
    static DownloadManagerError noDownloadLink();
    static DownloadManagerError unsupportedPayload();

    Kind kind() const noexcept { return m_kind; }
    std::int64_t required() const noexcept { return m_required; }
    std::int64_t available() const noexcept { return m_available; }
    // The info hash of `alreadyManaged` and `torrentStillInError`; empty otherwise.
    const base::InfoHash& infoHash() const noexcept { return m_infoHash; }

    // "insufficientSpace(required: 10, available: 5)", "alreadyManaged(<hash>)", "noDownloadLink".
    std::string textualForm() const;

    friend bool operator==(const DownloadManagerError& a, const DownloadManagerError& b) {
        return a.m_kind == b.m_kind && a.m_required == b.m_required && a.m_available == b.m_available &&
               a.m_infoHash == b.m_infoHash;
    }

private:
    DownloadManagerError(Kind kind, std::string message, std::int64_t required, std::int64_t available,
                         base::InfoHash infoHash);

    Kind m_kind;
    std::int64_t m_required = 0;
    std::int64_t m_available = 0;
    base::InfoHash m_infoHash;
};

}  // namespace pellora::engine
