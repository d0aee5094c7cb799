#pragma once
// The library page's rules as plain values: the status filters and sorts with their titles, the
// catalogue of one title list prepared once (collation keys for the title sort, a fuzzy matcher
// for the query), the recompute from the inputs to the visible titles, the selection repair and
// the quick preview's line. Pure; a prepared catalogue is read-only and may be used on any thread.

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include <QCollatorSortKey>
#include <QString>

#include "ui/models/DisplayModels.hpp"
#include "ui/search/FuzzyIndex.hpp"

namespace pellora::app {

enum class LibraryFilter { all, unwatched, inProgress, watched, downloading, notDownloaded };
inline constexpr LibraryFilter kAllLibraryFilters[] = {LibraryFilter::all,         LibraryFilter::unwatched,
                                                       LibraryFilter::inProgress,  LibraryFilter::watched,
                                                       LibraryFilter::downloading, LibraryFilter::notDownloaded};
enum class LibrarySort { title, year, added };
inline constexpr LibrarySort kAllLibrarySorts[] = {LibrarySort::title, LibrarySort::year, LibrarySort::added};

QString libraryFilterTitle(LibraryFilter filter);
QString librarySortTitle(LibrarySort sort);
bool passesLibraryFilter(LibraryFilter filter, const ui::PosterItem& item);

// One title list, prepared for any number of recomputes.
class LibraryCatalogue {
public:
    LibraryCatalogue() = default;
    explicit LibraryCatalogue(std::vector<ui::PosterItem> titles);

    const std::vector<ui::PosterItem>& titles() const { return m_titles; }
    // The positions of the visible titles of `kind`, in display order: those that pass the filter,
    // then with a query (any text, spaces too) in fuzzy-match order, else sorted (stably).
    std::vector<std::size_t> visible(ui::MediaKind kind, const QString& query, LibraryFilter filter,
                                     LibrarySort sort) const;

private:
    std::vector<ui::PosterItem> m_titles;
    std::vector<QCollatorSortKey> m_titleKeys;
    std::shared_ptr<const ui::FuzzyMatcher> m_matcher;
};

struct LibrarySelection {
    std::optional<QString> selection;
    bool isPreviewing = false;
    friend bool operator==(const LibrarySelection&, const LibrarySelection&) = default;
};
// A selection that left the visible list goes (and closes the preview); then an empty selection
// takes the first visible title.
LibrarySelection repairLibrarySelection(const std::vector<QString>& visibleIds, LibrarySelection current);

// The quick preview's facts: the subtitle, then the genres, without empty parts, joined by two
// spaces, a middle dot and two spaces.
QString previewFactsLine(const QString& subtitle, const std::vector<QString>& genres);

}  // namespace pellora::app
