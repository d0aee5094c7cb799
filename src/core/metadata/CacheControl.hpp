#pragma once
// The facts the metadata client takes from a "cache-control" header, and the lifetimes it gives
// each kind of request when the response sets none. Plain values; any thread.

#include <optional>
#include <string_view>

namespace pellora::core {

struct CacheDirectives {
    std::optional<double> maxAge;  // seconds; decimal text only, a negative one included
    bool noStore = false;
    bool noCache = false;

    friend bool operator==(const CacheDirectives&, const CacheDirectives&) = default;
};

// Reads one header value: case is ignored, pieces split at ",", "no-store", "no-cache" and
// "max-age=<number>" (the last readable one wins) are taken, everything else is ignored.
CacheDirectives parseCacheControl(std::optional<std::string_view> header);

// Lifetimes in seconds per kind of request.
struct TMDBCachePolicy {
    double details = 86400;
    double trending = 3600;
    double discover = 3600;
    double search = 600;
    double configuration = 604800;
    double genres = 604800;
    double season = 21600;
    double find = 86400;

    friend bool operator==(const TMDBCachePolicy&, const TMDBCachePolicy&) = default;
};

}  // namespace pellora::core
