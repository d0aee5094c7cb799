#pragma once
// A folder on disk that holds library titles, optionally for one kind of title (table `rootFolder`).

#include <optional>
#include <string>
#include <tuple>

#include "base/Date.hpp"
#include "base/Uuid.hpp"
#include "core/library/TitleKind.hpp"
#include "core/records/db/Record.hpp"

namespace pellora::core {

struct RootFolder {
    base::Uuid id;
    std::string path;
    std::optional<TitleKind> mediaKind;
    base::Date createdAt;
    base::Date updatedAt;

    friend bool operator==(const RootFolder&, const RootFolder&) = default;
};

template <>
struct RecordTraits<RootFolder> {
    static constexpr std::string_view table = "rootFolder";
    static constexpr std::size_t keyCount = 1;
    static constexpr auto fields = std::make_tuple(
        column("id", &RootFolder::id), column("path", &RootFolder::path), column("mediaKind", &RootFolder::mediaKind),
        column("createdAt", &RootFolder::createdAt), column("updatedAt", &RootFolder::updatedAt));
};

}  // namespace pellora::core
