#pragma once
// A user label (table `tag`, labels unique without regard to ASCII letter case) and its link to a
// title (table `titleTag`, one row per pair). Plain values; the label is stored as given. Their
// keyed JSON forms are those of RecordJson.hpp.

#include <string>
#include <tuple>

#include "base/Date.hpp"
#include "base/Uuid.hpp"
#include "core/records/db/Record.hpp"

namespace pellora::core {

struct Tag {
    base::Uuid id;
    std::string label;
    base::Date createdAt;
    base::Date updatedAt;

    friend bool operator==(const Tag&, const Tag&) = default;
};

struct TitleTag {
    base::Uuid titleId;
    base::Uuid tagId;

    friend bool operator==(const TitleTag&, const TitleTag&) = default;
};

template <>
struct RecordTraits<Tag> {
    static constexpr std::string_view table = "tag";
    static constexpr std::size_t keyCount = 1;
    static constexpr auto fields =
        std::make_tuple(column("id", &Tag::id), column("label", &Tag::label), column("createdAt", &Tag::createdAt),
                        column("updatedAt", &Tag::updatedAt));
};

template <>
struct RecordTraits<TitleTag> {
    static constexpr std::string_view table = "titleTag";
    static constexpr std::size_t keyCount = 2;
    static constexpr auto fields =
        std::make_tuple(column("titleId", &TitleTag::titleId), column("tagId", &TitleTag::tagId));
};

}  // namespace pellora::core
