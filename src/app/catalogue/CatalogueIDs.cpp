/*
 * Converts between catalogue ids and their text form. The parser accepts movie and series ids
 * only, so text from personCatalogueIDText never reads back as a title.
 */
#include "app/catalogue/CatalogueIDs.hpp"

#include <vector>

#include "base/Numbers.hpp"

namespace pellora::app {

// Bad input gives none, never an exception. Dropping empty pieces means ":tv::1399:" still reads
// as series 1399, while "603" alone has too few pieces.
std::optional<CatalogueID> parseCatalogueID(std::string_view text) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find(':', start), text.size());
        if (end > start) {
            // A third non-empty piece fails at once, so "tv:1399:2" is none.
            if (pieces.size() == 2) return std::nullopt;
            pieces.push_back(text.substr(start, end - start));
        }
        start = end + 1;
    }
    if (pieces.size() != 2) return std::nullopt;
    const auto number = base::parseInt64(pieces[1], base::SignRule::plusOrMinus);
    if (!number) return std::nullopt;
    if (pieces[0] == "movie") return CatalogueID{core::TitleKind::movie, *number};
    if (pieces[0] == "tv") return CatalogueID{core::TitleKind::series, *number};
    return std::nullopt;
}

std::string catalogueIDText(core::TitleKind kind, std::int64_t tmdbID) {
    return (kind == core::TitleKind::movie ? "movie:" : "tv:") + std::to_string(tmdbID);
}

std::string personCatalogueIDText(std::int64_t tmdbID) { return "person:" + std::to_string(tmdbID); }

}  // namespace pellora::app
