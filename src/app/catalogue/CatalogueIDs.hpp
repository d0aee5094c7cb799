#pragma once
// Catalogue ids: the texts that address titles and people of the metadata catalogue that need not
// be in the library ("movie:603", "tv:1399", "person:287"). Library titles are addressed by their
// UUID text instead. Pure functions; any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/library/TitleKind.hpp"

namespace pellora::app {

struct CatalogueID {
    core::TitleKind kind = core::TitleKind::movie;
    std::int64_t tmdbID = 0;

    friend bool operator==(const CatalogueID&, const CatalogueID&) = default;
};

// A movie or series id read back: pieces between colons (empty pieces dropped) must be exactly
// "movie" or "tv" and a signed decimal that fits 64 bits. Anything else, a person id included, is none.
std::optional<CatalogueID> parseCatalogueID(std::string_view text);

// "movie:" or "tv:" followed by the decimal id.
std::string catalogueIDText(core::TitleKind kind, std::int64_t tmdbID);
// "person:" followed by the decimal id.
std::string personCatalogueIDText(std::int64_t tmdbID);

}  // namespace pellora::app
