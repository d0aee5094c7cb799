#pragma once
// What the command palette can offer: its twelve fixed commands, one entry per library title and
// one per catalogue hit (a title or a person), all ranked together in one fuzzy index over each
// entry's title and keywords. Pure values and functions; any thread.

#include <cstddef>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <QString>

#include "app/catalogue/CatalogueValues.hpp"
#include "app/model/SidebarItem.hpp"
#include "core/metadata/PersonRecords.hpp"
#include "ui/models/DisplayModels.hpp"
#include "ui/search/FuzzyIndex.hpp"

namespace pellora::app {

// What carrying out an entry does; the order of the alternatives is the palette's own.
struct PaletteTarget {
    struct Title {
        QString id;  // a library title's poster id
        friend bool operator==(const Title&, const Title&) = default;
    };
    struct External {
        QString id;  // "movie:…" or "tv:…"
        friend bool operator==(const External&, const External&) = default;
    };
    enum class Command { toggleSidebar, addTitle, settings, welcome, gallery };

    std::variant<Title, SidebarItem, External, core::PersonSummary, Command> value;

    friend bool operator==(const PaletteTarget& a, const PaletteTarget& b);
};

struct PaletteEntry {
    QString id;
    QString title;
    QString subtitle;  // empty: none
    QString systemImage;
    QString tag;
    PaletteTarget target;
    QString keywords;  // searched with the title, never shown

    // The text the index searches: the title, a space, the keywords.
    std::string indexKey() const;

    friend bool operator==(const PaletteEntry&, const PaletteEntry&) = default;
};

// The twelve commands in their order, which is also their rank among equally good matches.
const std::vector<PaletteEntry>& paletteCommands();
PaletteEntry libraryEntry(const ui::PosterItem& item);
PaletteEntry catalogueEntry(const BrowseHit& hit);

// Commands, then the library in its order, then the hits in theirs. An id met a second time (the
// same hit twice in one answer) is left out: the first entry with an id is the one offered.
std::vector<PaletteEntry> paletteEntries(const std::vector<ui::PosterItem>& titles, const std::vector<BrowseHit>& hits);

using PaletteIndex = ui::FuzzyIndex<PaletteEntry>;
PaletteIndex paletteIndex(std::vector<PaletteEntry> entries);

// The rows shown for a query: at most this many, best first, ties in entry order.
inline constexpr std::size_t kPaletteLimit = 40;
std::vector<PaletteEntry> paletteResults(const PaletteIndex& index, const QString& query);

// The highlight after an arrow key: unchanged on an empty list, else moved and held within it.
int movedHighlight(int highlighted, int delta, int count);

}  // namespace pellora::app
