#pragma once
// What the screens ask of the metadata catalogue: the library's catalogue ids, catalogue search, the
// hits offered for adding and the adding itself, the discover page's snapshot and filtered picks,
// the calendar's events, a catalogue title's details, a person's credits and a title's recent grabs,
// searching now for a library title and monitoring it, with the metadata-key flag that decides whether any of it can
// run. The container implements it; view-model tests script it. Main thread only: every operation is called and resumes
// there, and `hasMetadataKeyChanged` is emitted there.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <QObject>
#include <QSet>
#include <QString>

#include <asio/awaitable.hpp>

#include "app/catalogue/CatalogueValues.hpp"
#include "base/Date.hpp"
#include "base/Uuid.hpp"
#include "core/library/Title.hpp"
#include "core/records/Grab.hpp"
#include "core/release/QualityProfileConfig.hpp"
#include "ui/models/DisplayModels.hpp"

namespace pellora::app {

class CatalogueServices : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // A metadata key is stored (always, on the fixture metadata).
    virtual bool hasMetadataKey() const = 0;

    // The catalogue ids of the library's live titles, read afresh; empty when the read fails.
    virtual asio::awaitable<QSet<QString>> libraryCatalogueIDs() = 0;
    // The first result page of a multi search; titles marked when the library holds them. Throws
    // core::MetadataError (invalidAPIKey without a key).
    virtual asio::awaitable<std::vector<BrowseHit>> browseSearch(std::string query) = 0;

    // The movie and series hits of a search, each with the library title it matches.
    virtual asio::awaitable<std::vector<CatalogueResult>> catalogueSearch(std::string query) = 0;
    // Adds a hit with a preset and returns the stored title; core::LibraryError alreadyInLibrary
    // (with the existing id) when it is there already.
    virtual asio::awaitable<core::Title> addToLibrary(CatalogueResult result, core::QualityProfileConfig preset) = 0;
    // Adds the title a poster with a catalogue id ("movie:…", "tv:…") stands for with the default
    // preset, then makes sure the release automation runs; as `addToLibrary` for errors, and a
    // base::Error for a poster whose id is no catalogue id.
    virtual asio::awaitable<core::Title> addPosterItemToLibrary(ui::PosterItem item) = 0;
    // The library title a catalogue id stands for, or none. Never fails.
    virtual asio::awaitable<std::optional<core::Title>> libraryTitleForCatalogueID(QString id) = 0;
    // The preset new titles get, and remembering the one the user chose last.
    virtual core::QualityProfileConfig defaultQualityPreset() const = 0;
    virtual void rememberQualityPreset(const core::QualityProfileConfig& preset) = 0;

    // The discover page's content (kept for 15 minutes) and one page of a genre's or a provider's
    // movies and series.
    virtual asio::awaitable<DiscoverSnapshot> discoverSnapshot() = 0;
    virtual asio::awaitable<std::vector<ui::PosterItem>> filteredPicks(std::optional<std::int64_t> genre,
                                                                       std::optional<std::int64_t> provider) = 0;

    // The events of the days from the start of the day of `start` to `days` days later (kept for
    // five minutes, whatever the window), and what was kept last (empty when none).
    virtual asio::awaitable<std::vector<CalendarEvent>> calendarEvents(base::Date start, std::int64_t days) = 0;
    virtual std::vector<CalendarEvent> cachedCalendarEvents() const = 0;

    // A catalogue title's page; none for an id that is no movie or series id, or without a key.
    virtual asio::awaitable<std::optional<BrowseDetails>> browseDetails(QString id) = 0;
    virtual asio::awaitable<Filmography> personFilmography(std::int64_t id) = 0;
    // The 12 newest grabs of a library title (by UUID text); empty for anything else or a failed read.
    virtual asio::awaitable<std::vector<core::Grab>> grabsForTitle(QString id) = 0;
    // Searches now for a library title (marking it monitored first) and grabs what passes; the
    // number of releases grabbed, 0 when nothing is wanted or no indexer is enabled. Throws on a
    // failed search.
    virtual asio::awaitable<std::int64_t> searchNow(base::Uuid titleID) = 0;
    // Switches monitoring on for a library title; throws when it can't be stored.
    virtual asio::awaitable<void> monitorTitle(base::Uuid titleID) = 0;

Q_SIGNALS:
    void hasMetadataKeyChanged();
};

}  // namespace pellora::app
