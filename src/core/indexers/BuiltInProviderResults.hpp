#pragma once
// Reads the answers of the built-in providers into indexer releases: five sites answer with JSON whose
// result objects differ (one lenient reader tries a fixed list of member names per field), LimeTorrents
// with an HTML search page read row by row. Pure; any thread.

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Date.hpp"
#include "base/InfoHash.hpp"
#include "base/Url.hpp"
#include "base/Uuid.hpp"
#include "core/records/BuiltInProvider.hpp"
#include "core/records/IndexerRelease.hpp"

namespace pellora::core {

// The releases of one answer in answer order; throws IndexerError::malformedResponse. `now` dates
// the relative ages of LimeTorrents pages. Once `stop` is raised (by another thread) the read ends at
// the next result or row and throws the cancellation error.
std::vector<IndexerRelease> parseBuiltInProviderJSON(std::string_view body, BuiltInProvider provider,
                                                     const base::Uuid& recordID, const std::string& recordName,
                                                     const base::Url& baseURL, base::Date now = base::currentDate(),
                                                     const std::atomic<bool>* stop = nullptr);

std::vector<IndexerRelease> parseLimeTorrentsPage(std::string_view body, const base::Uuid& recordID,
                                                  const std::string& recordName, const base::Url& baseURL,
                                                  base::Date now = base::currentDate(),
                                                  const std::atomic<bool>* stop = nullptr);

// A magnet link whose exact topic names a valid info hash.
std::optional<base::Url> validMagnetURL(std::string_view text);
// "magnet:?xt=urn:btih:<hash>&dn=<title as one encoded query value>", no trackers.
base::Url magnetURLFromInfoHash(const base::InfoHash& hash, std::string_view title);
// The text as a reference resolved against the base; only http and https addresses with a host.
std::optional<base::Url> resolveWebURL(std::string_view text, const base::Url& base);

// ISO 8601 with or without fractional seconds, or "yyyy-MM-dd HH:mm:ss" in UTC.
std::optional<base::Date> parseAbsoluteDate(std::string_view text);
// "3 hours ago", "2 days ago", "1 month ago", "4 years ago" and "yesterday", counted back from `now`
// in the user's calendar and time zone (or the named zone); months land on the last day of a
// shorter month.
std::optional<base::Date> parseRelativeAge(std::string_view text, base::Date now);
std::optional<base::Date> parseRelativeAge(std::string_view text, base::Date now, std::string_view timeZone);

}  // namespace pellora::core
