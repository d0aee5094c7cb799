#pragma once
// A release as an indexer reported it, with the parse of its name as JSON (table `release`). The
// table and this record belong to the schema; a grab may refer to a release row by its key.

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "base/Date.hpp"
#include "base/InfoHash.hpp"
#include "base/JSONValue.hpp"
#include "base/Uuid.hpp"
#include "core/records/db/Record.hpp"

namespace pellora::core {

struct Release {
    base::Uuid id;
    std::optional<base::Uuid> indexerId;
    std::optional<base::Uuid> titleId;
    std::string guid;
    std::string title;
    std::optional<base::InfoHash> infoHash;  // stored as given
    std::optional<std::string> downloadURL;
    std::int64_t size = 0;
    std::optional<std::int64_t> seeders;
    std::optional<std::int64_t> leechers;
    std::optional<base::Date> publishedAt;
    std::optional<std::int64_t> resolution;  // lines
    std::optional<std::string> source;
    std::optional<std::string> releaseGroup;
    std::optional<std::int64_t> seasonNumber;
    bool isSeasonPack = false;
    std::optional<std::int64_t> score;
    base::JSONValue parsed;
    base::Date createdAt;
    base::Date updatedAt;

    friend bool operator==(const Release&, const Release&) = default;
};

template <>
struct RecordTraits<Release> {
    static constexpr std::string_view table = "release";
    static constexpr std::size_t keyCount = 1;
    static constexpr auto fields = std::make_tuple(
        column("id", &Release::id), column("indexerId", &Release::indexerId), column("titleId", &Release::titleId),
        column("guid", &Release::guid), column("title", &Release::title), column("infoHash", &Release::infoHash),
        column("downloadURL", &Release::downloadURL), column("size", &Release::size),
        column("seeders", &Release::seeders), column("leechers", &Release::leechers),
        column("publishedAt", &Release::publishedAt), column("resolution", &Release::resolution),
        column("source", &Release::source), column("releaseGroup", &Release::releaseGroup),
        column("seasonNumber", &Release::seasonNumber), column("isSeasonPack", &Release::isSeasonPack),
        column("score", &Release::score), column("parsed", &Release::parsed), column("createdAt", &Release::createdAt),
        column("updatedAt", &Release::updatedAt));
};

}  // namespace pellora::core
