/*
 * Computes which library titles a page shows and in what order, without touching any page state. A
 * catalogue prepares collation keys and a fuzzy matcher once for a title list, and each request
 * then works with positions in that list instead of copying items. The caller maps the positions
 * back to titles, and feeds the resulting ids to the selection repair.
 */
#include "app/screens/library/LibraryRules.hpp"

#include <algorithm>

#include <QCollator>
#include <QLocale>
#include <QStringList>

#include "ui/Localized.hpp"
#include "ui/TextConversion.hpp"
#include "ui/models/CatalogueLayout.hpp"

namespace pellora::app {

QString libraryFilterTitle(LibraryFilter filter) {
    switch (filter) {
        case LibraryFilter::all:
            return ui::localized("All");
        case LibraryFilter::unwatched:
            return ui::localized("Unwatched");
        case LibraryFilter::inProgress:
            return ui::localized("In Progress");
        case LibraryFilter::watched:
            return ui::localized("Watched");
        case LibraryFilter::downloading:
            return ui::localized("Downloading");
        case LibraryFilter::notDownloaded:
            return ui::localized("Not Downloaded");
    }
    // Reached only by a value outside the enumerators, since each of them returns above.
    return {};
}

QString librarySortTitle(LibrarySort sort) {
    switch (sort) {
        case LibrarySort::title:
            return ui::localized("Title");
        case LibrarySort::year:
            return ui::localized("Year");
        case LibrarySort::added:
            return ui::localized("Date Added");
    }
    return {};
}

bool passesLibraryFilter(LibraryFilter filter, const ui::PosterItem& item) {
    using Kind = ui::WatchState::Kind;
    const Kind watch = item.watch.kind();
    switch (filter) {
        case LibraryFilter::all:
            return true;
        case LibraryFilter::unwatched:
            // An unaired title cannot be watched yet, so it is left out here; it appears under
            // notDownloaded instead.
            return watch == Kind::unwatched && item.availability != ui::Availability::unaired;
        case LibraryFilter::inProgress:
            return watch == Kind::inProgress;
        case LibraryFilter::watched:
            return watch == Kind::watched;
        case LibraryFilter::downloading:
            // This filter looks at the availability alone, so a watched title with an active
            // download passes too.
            return ui::isActive(item.availability);
        case LibraryFilter::notDownloaded:
            return item.availability == ui::Availability::missing || item.availability == ui::Availability::unaired;
    }
    return false;
}

// The title keys and the matcher are filled in list order, so position i means the same title in
// all three. Adding, skipping or reordering in one of them alone would make visible() return the
// wrong titles.
LibraryCatalogue::LibraryCatalogue(std::vector<ui::PosterItem> titles) : m_titles(std::move(titles)) {
    // The keys follow the default locale at the time of construction and ignore case. Comparing
    // prepared keys spares the sort from collating the same titles again for each comparison.
    QCollator collator{QLocale()};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    m_titleKeys.reserve(m_titles.size());
    auto matcher = std::make_shared<ui::FuzzyMatcher>();
    for (const ui::PosterItem& item : m_titles) {
        m_titleKeys.push_back(collator.sortKey(item.title));
        matcher->add(ui::utf8(item.title));
    }
    m_matcher = std::move(matcher);
}

std::vector<std::size_t> LibraryCatalogue::visible(ui::MediaKind kind, const QString& query, LibraryFilter filter,
                                                   LibrarySort sort) const {
    const auto kept = [&](std::size_t i) {
        return m_titles[i].kind == kind && passesLibraryFilter(filter, m_titles[i]);
    };
    std::vector<std::size_t> order;
    // A query decides the order by itself; the chosen sort has no effect until the query is empty
    // again.
    if (!query.isEmpty()) {
        // Matching over the whole list and keeping the kept titles gives the order a matcher over
        // the kept titles alone would: scores do not depend on the other titles, and equal scores
        // keep the list's order either way.
        if (m_matcher) {
            // The limit is the size of the whole list, so no match is cut off before the kind and
            // the filter are checked.
            for (const std::size_t i : m_matcher->search(ui::utf8(query), m_titles.size()))
                if (kept(i)) order.push_back(i);
        }
        return order;
    }
    for (std::size_t i = 0; i < m_titles.size(); ++i)
        if (kept(i)) order.push_back(i);
    switch (sort) {
        case LibrarySort::title:
            std::stable_sort(order.begin(), order.end(),
                             [&](std::size_t a, std::size_t b) { return m_titleKeys[a].compare(m_titleKeys[b]) < 0; });
            break;
        // Newest first, with a year of 0 at the end: the years 2019, 0 and 2021 at positions 0, 1
        // and 2 give the order 2, 0, 1. Equal years keep the list's order.
        case LibrarySort::year:
            std::stable_sort(order.begin(), order.end(),
                             [&](std::size_t a, std::size_t b) { return m_titles[a].year > m_titles[b].year; });
            break;
        case LibrarySort::added:
            std::stable_sort(order.begin(), order.end(),
                             [&](std::size_t a, std::size_t b) { return m_titles[a].addedAt > m_titles[b].addedAt; });
            break;
    }
    return order;
}

// With "b" and "c" visible, a previewed selection of "a" becomes "b" with the preview closed. With
// nothing visible the selection ends up empty. If there was no selection to begin with, the
// preview flag passes through unchanged.
LibrarySelection repairLibrarySelection(const std::vector<QString>& visibleIds, LibrarySelection current) {
    if (current.selection && std::find(visibleIds.begin(), visibleIds.end(), *current.selection) == visibleIds.end()) {
        current.selection.reset();
        current.isPreviewing = false;
    }
    if (!current.selection && !visibleIds.empty()) current.selection = visibleIds.front();
    return current;
}

QString previewFactsLine(const QString& subtitle, const std::vector<QString>& genres) {
    QStringList facts{subtitle};
    for (const QString& genre : genres) facts << genre;
    return ui::layout::heroMetadataLine(facts);
}

}  // namespace pellora::app
