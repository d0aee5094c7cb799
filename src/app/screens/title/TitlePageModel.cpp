/*
 * Turns one title id into what a title page shows, from the user's library or from the TMDB
 * catalogue, and carries out the page's buttons. setTitleId decides which source applies, and
 * runLoad waits until the page is active and has an id. A finished load stores m_detail or
 * m_browse and calls refreshContent, which renews state, actions, seasons, shelves and the
 * download line and signals the list models. Slow work runs as coroutines on the main executor, so
 * code that touches the page after a wait first checks that it still exists.
 */
#include "app/screens/title/TitlePageModel.hpp"

#include <exception>
#include <functional>
#include <string_view>
#include <utility>

#include <QVariantList>

#include <asio/strand.hpp>

#include "app/catalogue/CatalogueIDs.hpp"
#include "app/catalogue/CatalogueRules.hpp"
#include "app/display/FailureText.hpp"
#include "app/display/TitleArtwork.hpp"
#include "app/model/LibraryAddition.hpp"
#include "base/async/Cancellation.hpp"
#include "base/async/Task.hpp"
#include "core/metadata/ImageConfiguration.hpp"
#include "ui/Formatters.hpp"
#include "ui/Localized.hpp"
#include "ui/MainExecutor.hpp"
#include "ui/ShownText.hpp"
#include "ui/TextConversion.hpp"
#include "ui/components/ComponentRules.hpp"
#include "ui/diagnostics/PerfLog.hpp"
#include "ui/models/ArtworkValue.hpp"
#include "ui/models/PosterListModel.hpp"
#include "ui/progress/DownloadTracker.hpp"

namespace pellora::app {

namespace {

// What one awaited service call gave: its answer, or what it threw (a cancellation among them).
template <class T>
struct TitleCallOutcome {
    // Empty when the call threw. T may itself be optional, so a set value can still hold an empty
    // answer, as a library read that finds no title does.
    std::optional<T> value;
    std::exception_ptr failure;
};

// Catches inside the coroutine so that callers can look at the failure in ordinary code, where
// co_await is allowed; it is not allowed inside a catch block.
template <class T>
asio::awaitable<TitleCallOutcome<T>> titleCallOutcome(asio::awaitable<T> call) {
    TitleCallOutcome<T> outcome;
    try {
        outcome.value = co_await std::move(call);
    } catch (...) {
        outcome.failure = std::current_exception();
    }
    co_return outcome;
}

// The same, with the call's time recorded under `label`.
template <class T>
asio::awaitable<TitleCallOutcome<T>> timedTitleCall(std::string_view label, asio::awaitable<T> call) {
    // An asio awaitable does not start until it is awaited, so the clock is read before any of the
    // call runs. A call that throws is timed too, because titleCallOutcome returns normally.
    const auto started = ui::PerfLog::Clock::now();
    TitleCallOutcome<T> outcome = co_await titleCallOutcome(std::move(call));
    ui::PerfLog::record(label, ui::PerfLog::seconds(started));
    co_return outcome;
}

// The notice of a failed action: what failed, and the failure's own sentence.
Toast titleFailureToast(QString title, const std::exception_ptr& failure) {
    return Toast{.title = std::move(title),
                 .detail = shownFailureSentence(failure, genericFailureSentence()),
                 .systemImage = QStringLiteral("exclamationmark.triangle")};
}

// Gives the remote image when there is a path and it yields a URL for this size, and otherwise the
// generated placeholder alone. The placeholder is seeded from the name and also accompanies the
// remote image.
ui::Artwork personArtwork(const std::string& name, const std::optional<core::ImagePath>& path,
                          const core::ImageSize& size, const char* symbol) {
    const ui::PlaceholderArt placeholder{static_cast<double>(placeholderArtSeed(name, 7)) / 997.0,
                                         QString::fromLatin1(symbol), 0};
    if (path) {
        if (const auto url = path->url(size, core::ImageConfiguration::current())) {
            return ui::Artwork::remote(QUrl(ui::qtext(url->toString())), placeholder);
        }
    }
    return ui::Artwork::generated(placeholder);
}

// Maps an action's style to the number of a button style. plain has no counterpart here and gives
// -1, so a reader of the value must not cast it back to ButtonStyle unchecked.
int buttonStyle(TitleActionStyle style) {
    switch (style) {
        case TitleActionStyle::play:
            return static_cast<int>(ui::chrome::ButtonStyle::play);
        case TitleActionStyle::secondary:
            return static_cast<int>(ui::chrome::ButtonStyle::secondary);
        case TitleActionStyle::accentIcon:
            return static_cast<int>(ui::chrome::ButtonStyle::accentIcon);
        case TitleActionStyle::plain:
            break;
    }
    return -1;
}

}  // namespace

// --- Seasons --------------------------------------------------------------------------------------

TitleSeasonListModel::TitleSeasonListModel(QObject* parent)
    : ui::KeyedListModel({"number", "title", "countText", "expanded", "episodes", "playLabel", "playFromStartLabel"},
                         parent) {}

// Matches seasons to their existing episode models by number, so a season keeps its model object
// while its episodes are refreshed. With models for 1, 2 and 3 and new seasons 2, 3 and 4, the
// models for 2 and 3 are reused, 4 gets a new one and the one for 1 is deleted.
void TitleSeasonListModel::setSeasons(const std::vector<ui::SeasonModel>& seasons,
                                      const std::set<std::int64_t>& expanded) {
    std::vector<std::pair<std::int64_t, ui::EpisodeListModel*>> kept;
    std::vector<QString> ids;
    std::vector<Row> rows;
    for (const ui::SeasonModel& season : seasons) {
        ui::EpisodeListModel* episodes = nullptr;
        for (auto& [number, list] : m_episodes) {
            if (number == season.number && list) {
                episodes = list;
                // Clearing the slot marks the model as taken: a second season with the same number
                // gets its own model, and the clean-up loop below leaves this one alone.
                list = nullptr;
                break;
            }
        }
        if (!episodes) episodes = new ui::EpisodeListModel(this);
        episodes->setEpisodes(season.episodes);
        kept.emplace_back(season.number, episodes);
        const QString id = QString::number(season.number);
        ids.push_back(id);
        rows.push_back({id, QVariant::fromValue<qint64>(season.number), season.title(), seasonCountText(season),
                        expanded.contains(season.number), QVariant::fromValue<QObject*>(episodes),
                        ui::localized("Play %1").arg(season.title()),
                        ui::localized("Play %1 from episode 1").arg(season.title())});
    }
    applyRows(ids, std::move(rows));
    // Slots still set belong to seasons that are gone. Their models are given up only after
    // applyRows has the new rows, and deleteLater puts the deletion off until control returns to
    // the event loop.
    for (auto& [number, list] : m_episodes) {
        if (list) list->deleteLater();
    }
    m_episodes = std::move(kept);
}

// --- The page -------------------------------------------------------------------------------------

TitlePageModel::TitlePageModel(std::shared_ptr<TitleLibrary> library, std::shared_ptr<CatalogueServices> catalogue,
                               std::shared_ptr<ui::Scheduler> scheduler, ScreenHost host, QObject* parent)
    : QObject(parent),
      m_library(std::move(library)),
      m_catalogue(std::move(catalogue)),
      m_scheduler(std::move(scheduler)),
      m_host(std::move(host)),
      m_seasons(new TitleSeasonListModel(this)),
      m_related(new ui::ShelfListModel(this)),
      m_load(this) {
    // A new titles revision calls for a fresh read. runLoad ignores it while the page is inactive,
    // and setActive reads again when the page returns.
    connect(m_library.get(), &TitleLibrary::titlesRevisionChanged, this, &TitlePageModel::runLoad);
    if (ui::DownloadTracker* tracker = m_library->tracker())
        m_boxGeneration = connect(tracker, &ui::DownloadTracker::boxGenerationChanged, this, [this] { watchBox(); });
    refreshActions();
    watchBox();
    // Each list reads its getter again when the named signal fires, so a change reaches it only if
    // that signal is emitted: actionsChanged for the buttons, contentChanged for the other three.
    m_actionList = ValueListModel::following(this, &TitlePageModel::actionsChanged, [this] { return actions(); });
    m_providerList = ValueListModel::following(this, &TitlePageModel::contentChanged, [this] { return providers(); });
    m_castList = ValueListModel::following(this, &TitlePageModel::contentChanged, [this] { return cast(); });
    m_catalogueSeasonList =
        ValueListModel::following(this, &TitlePageModel::contentChanged, [this] { return catalogueSeasons(); });
}

// The alive flag falls first, so a load that resumes later sees that the page is gone. The tracker
// is released only if this page acquired it.
TitlePageModel::~TitlePageModel() {
    *m_alive = false;
    for (const auto& connection : m_boxConnections) disconnect(connection);
    disconnect(m_boxGeneration);
    m_load.cancel();
    if (m_holdsTracker && m_library->tracker()) m_library->tracker()->release();
}

// Null when the library has no services, even if m_catalogue is set, so callers test the result
// and keep the shared pointer while they wait.
std::shared_ptr<CatalogueServices> TitlePageModel::catalogue() const {
    return m_library->hasServices() ? m_catalogue : nullptr;
}

void TitlePageModel::setTitleId(const QString& id) {
    if (m_id == id) return;
    m_id = id;
    // Set before titleIdChanged, because getters and the load choose between m_browse and m_detail
    // by this flag.
    m_isCatalogue = parseCatalogueID(ui::utf8(id)).has_value();
    Q_EMIT titleIdChanged();
    refreshState();
    watchBox();
    runLoad();
}

void TitlePageModel::setActive(bool active) {
    const bool changed = m_active != active;
    m_active = active;
    ui::DownloadTracker* tracker = m_library->tracker();
    // Checked even when the call repeats the current value: if the tracker was missing when the
    // page became active, a later setActive(true) can still acquire it. m_holdsTracker pairs one
    // acquire with one release.
    if (m_active && !m_holdsTracker && tracker) {
        tracker->acquire();
        m_holdsTracker = true;
    } else if (!m_active && m_holdsTracker && tracker) {
        tracker->release();
        m_holdsTracker = false;
    }
    if (!changed) return;
    Q_EMIT activeChanged();
    if (m_active) {
        runLoad();
    } else {
        // Cancels only the load held by m_load; work started through detach keeps running.
        m_load.cancel();
    }
}

void TitlePageModel::runLoad() {
    if (!m_active || m_id.isEmpty()) return;
    // The key joins the id and the titles revision, so the same title at revision 4 and at
    // revision 5 counts as two different loads.
    const QVariantList key{m_id, QVariant::fromValue<qint64>(m_library->titlesRevision())};
    m_load.run(key, [this]() -> asio::awaitable<void> { co_await load(); });
}

// Starts work that m_load does not own, so leaving the page does not cancel it. Such a coroutine
// must use only its own copies after a wait, or check first that the page is still there.
void TitlePageModel::detach(asio::awaitable<void> work) {
    base::spawnTask(asio::make_strand(ui::mainExecutor()), std::move(work));
}

void TitlePageModel::toast(QString title, std::optional<QString> detail, QString symbol) {
    // A host may leave a callback unset, so it is tested before use, here and at the other calls
    // to the host.
    if (!m_host.showToast) return;
    Toast notice;
    notice.title = std::move(title);
    notice.detail = ui::redactedForDisplay(detail);
    notice.systemImage = std::move(symbol);
    m_host.showToast(std::move(notice), kToastSeconds);
}

// --- Loading --------------------------------------------------------------------------------------

asio::awaitable<void> TitlePageModel::load() {
    if (m_isCatalogue) {
        co_await loadBrowse();
        co_return;
    }
    // This copy of the shared flag lives in the coroutine frame, so it can be read after the wait
    // even when the page itself has been destroyed.
    const auto alive = m_alive;
    const auto source = m_library->source();
    // Without a source nothing changes: no error is set and the state stays as it was.
    if (!source) co_return;
    auto read = co_await timedTitleCall("TitlePage.load", source->detail(m_id));
    // A library read applies its outcome even after the task was cancelled.
    if (!*alive || base::isCancellation(read.failure)) co_return;
    // Taken before m_detail is overwritten, to tell the first arrival of the title from a reload.
    const bool wasAbsent = !m_detail;
    if (read.failure) {
        // A read that failed is not an absent title: the page says so and offers Retry, and keeps
        // what it showed.
        m_libraryError = shownFailureSentence(read.failure, genericFailureSentence());
        // An earlier read may have found no title; clearing that answer leaves the new failure as
        // the only result passed to titlePageState.
        if (!m_detail) m_missing = false;
    } else {
        m_libraryError.reset();
        m_detail = std::move(*read.value);
        m_missing = !m_detail;
        // Only a first arrival opens a season by itself. A reload after a library change keeps
        // m_expanded as the user left it.
        if (wasAbsent && m_detail) {
            if (const auto open = firstOpenSeason(m_detail->seasons)) m_expanded = {*open};
        }
    }
    refreshContent();
}

asio::awaitable<void> TitlePageModel::loadBrowse() {
    const auto alive = m_alive;
    // Serves both cases with nothing to show: no services at all, and an answer that holds no
    // details.
    const QString setUp = ui::localized("Set up metadata in Settings to browse TMDB.");
    const auto catalogue = this->catalogue();
    if (!catalogue) {
        m_browseError = setUp;
        refreshState();
        co_return;
    }
    // The old failure is cleared and announced before the wait, so failureDetails does not go on
    // giving it while the new attempt runs.
    if (m_browseError) {
        m_browseError.reset();
        refreshState();
    }
    auto loaded = co_await timedTitleCall("TitlePage.loadBrowse", catalogue->browseDetails(m_id));
    if (!*alive || base::isCancellation(loaded.failure)) co_return;
    if (loaded.failure) {
        // m_browse is left alone, so details from an earlier successful load survive a failed one.
        m_browseError = shownFailureSentence(loaded.failure, genericFailureSentence());
    } else if (*loaded.value) {
        // The first dereference opens the call's outcome, the second the answer inside it, which
        // was tested just above.
        m_browse = std::move(**loaded.value);
    } else {
        m_browseError = setUp;
    }
    refreshContent();
}

// A library retry goes through m_load, so leaving the page cancels it like the first load. restart
// takes no key, since id and revision may be the same as for the failed read. A catalogue retry
// runs detached and relies on loadBrowse's own alive check.
void TitlePageModel::retry() {
    if (m_isCatalogue) {
        detach(loadBrowse());
    } else {
        m_load.restart([this]() -> asio::awaitable<void> { co_await load(); });
    }
}

void TitlePageModel::backToLibrary() {
    if (m_host.closePages) m_host.closePages();
}

// --- What the page shows ----------------------------------------------------------------------------

void TitlePageModel::refreshState() {
    // Only the error belonging to this kind of title is passed on, so one left from the other kind
    // cannot count as a failure here.
    const State next = [&] {
        switch (titlePageState(m_isCatalogue, m_detail.has_value(), m_missing, m_browse.has_value(),
                               m_isCatalogue ? m_browseError.has_value() : m_libraryError.has_value())) {
            case TitlePageState::notFound:
                return State::NotFound;
            case TitlePageState::failed:
                return State::Failed;
            case TitlePageState::library:
                return State::Library;
            case TitlePageState::catalogue:
                return State::Catalogue;
            case TitlePageState::loading:
                break;
        }
        return State::Loading;
    }();
    if (next == m_state) {
        Q_EMIT stateChanged();  // the failure texts may have changed
        return;
    }
    m_state = next;
    Q_EMIT stateChanged();
}

// Runs after a read has been applied, failed ones included, and rebuilds what derives from
// m_detail and m_browse. contentChanged comes last, so its listeners find shelves, seasons and
// actions already renewed.
void TitlePageModel::refreshContent() {
    refreshState();
    refreshActions();
    refreshSeasons();
    std::vector<ui::ShelfModel> shelves;
    if (m_browse) {
        // Read once, so that all posters of the collection are judged against the same day.
        const base::Date now = base::currentDate();
        if (m_browse->collection && !m_browse->collection->parts.empty()) {
            std::vector<ui::PosterItem> parts;
            for (const core::MovieSummary& part : m_browse->collection->parts) {
                parts.push_back(posterItemForSummary(part, now));
            }
            // The prefix keeps this shelf's id apart from the recommendations' one; a collection
            // with id 10 gives "collection-10".
            shelves.push_back({QStringLiteral("collection-%1").arg(m_browse->collection->id),
                               ui::qtext(m_browse->collection->name), std::nullopt, ui::ShelfStyle::poster,
                               std::move(parts), false});
        }
        if (!m_browse->recommendations.empty()) {
            shelves.push_back({QStringLiteral("similar-") + m_browse->item.id, ui::localized("More Like This"),
                               std::nullopt, ui::ShelfStyle::poster, m_browse->recommendations, false});
        }
    }
    // Set even when empty, which removes shelves left from earlier content.
    m_related->setShelves(std::move(shelves));
    // Needed even if the box is the same, because it also recomputes the download line from the
    // newly loaded item.
    watchBox();
    Q_EMIT contentChanged();
}

// Rebuilds the button row from the current details and signals only when it differs. With no
// details loaded for this kind of title the row is empty.
void TitlePageModel::refreshActions() {
    std::vector<TitleAction> next;
    if (m_isCatalogue && m_browse) next = catalogueActions(*m_browse, m_isAdding);
    if (!m_isCatalogue && m_detail) next = libraryActions(*m_detail, m_library->hasServices());
    if (next == m_actions) return;
    m_actions = std::move(next);
    Q_EMIT actionsChanged();
}

// A catalogue title or a missing detail passes an empty list, which clears the rows; catalogue
// seasons are served by catalogueSeasons instead.
void TitlePageModel::refreshSeasons() {
    m_seasons->setSeasons(m_detail && !m_isCatalogue ? m_detail->seasons : std::vector<ui::SeasonModel>{}, m_expanded);
}

// Finds the progress box of the shown library title and moves the signal connections to it. They
// change only when the box does, so repeated calls do not connect twice.
void TitlePageModel::watchBox() {
    ui::ProgressBox* box = nullptr;
    if (m_library->tracker() && !m_isCatalogue && !m_id.isEmpty()) box = m_library->tracker()->box(m_id);
    if (box != m_box) {
        for (const auto& connection : m_boxConnections) disconnect(connection);
        m_boxConnections.clear();
        m_box = box;
        if (box) {
            for (auto signal : {&ui::ProgressBox::fractionChanged, &ui::ProgressBox::etaSecondsChanged,
                                &ui::ProgressBox::bytesPerSecondChanged}) {
                m_boxConnections.push_back(connect(box, signal, this, &TitlePageModel::refreshDownload));
            }
        }
    }
    refreshDownload();
}

// Combines the stored item with live numbers from the box. With no box, live stays empty and
// downloadLine works from the item alone. An unchanged line sends no signal, which matters because
// three box signals lead here.
void TitlePageModel::refreshDownload() {
    DownloadLine next;
    if (m_detail && !m_isCatalogue) {
        std::optional<LiveProgress> live;
        if (m_box) live = LiveProgress{m_box->fraction(), m_box->etaSeconds(), m_box->bytesPerSecond()};
        next = downloadLine(m_detail->item, live);
    }
    if (next == m_download) return;
    m_download = std::move(next);
    Q_EMIT downloadChanged();
}

// Catalogue details win if both are held; the title is empty until one of them has arrived.
QString TitlePageModel::windowTitle() const {
    if (m_browse) return m_browse->item.title;
    if (m_detail) return m_detail->item.title;
    return {};
}

QString TitlePageModel::failureTitle() const {
    return m_isCatalogue ? ui::localized("Title details couldn't load") : ui::localized("Title couldn't load");
}

QString TitlePageModel::failureMessage() const {
    return m_isCatalogue ? ui::localized("Check your connection and retry.")
                         : ui::localized("Your library couldn't be read. Try again.");
}

QString TitlePageModel::failureDetails() const {
    return ui::redactedForDisplay((m_isCatalogue ? m_browseError : m_libraryError).value_or(QString()));
}

QString TitlePageModel::heroTitle() const { return windowTitle(); }

QString TitlePageModel::heroEyebrow() const {
    if (m_isCatalogue) return m_browse ? app::heroEyebrow(m_browse->item.kind) : QString();
    return m_detail ? app::heroEyebrow(m_detail->item.kind) : QString();
}

QStringList TitlePageModel::heroFacts() const {
    if (m_isCatalogue) return m_browse ? catalogueHeroFacts(*m_browse) : QStringList{};
    return m_detail ? libraryHeroFacts(*m_detail) : QStringList{};
}

// For a catalogue title the tagline, when there is one, takes the place of the overview; the full
// text stays available through overview().
QString TitlePageModel::heroOverview() const {
    if (m_isCatalogue) {
        if (!m_browse) return {};
        return m_browse->tagline ? ui::qtext(*m_browse->tagline) : ui::qtext(m_browse->overview);
    }
    return m_detail ? m_detail->overview : QString();
}

ui::ArtworkValue TitlePageModel::heroBackdrop() const {
    if (m_isCatalogue) return m_browse ? ui::ArtworkValue::of(m_browse->item.backdrop) : ui::ArtworkValue{};
    return m_detail ? ui::ArtworkValue::of(m_detail->item.backdrop) : ui::ArtworkValue{};
}

QVariant TitlePageModel::heroQuality() const {
    return !m_isCatalogue && m_detail ? ui::qualityValue(m_detail->item.quality) : QVariant();
}

TitleActionValue TitleActionValue::of(const TitleAction& action) {
    return {.id = static_cast<int>(action.id),
            .title = action.title,
            .symbol = action.symbol,
            .style = buttonStyle(action.style),
            .enabled = action.enabled,
            .iconOnly = action.iconOnly,
            .hint = action.hint,
            .tooltip = action.tooltip,
            .value = action.accessibilityValue};
}

QList<TitleActionValue> TitlePageModel::actions() const {
    QList<TitleActionValue> row;
    for (const TitleAction& action : m_actions) row.push_back(TitleActionValue::of(action));
    return row;
}

bool TitlePageModel::isSeries() const {
    if (m_isCatalogue) return m_browse && m_browse->item.kind == ui::MediaKind::series;
    return m_detail && m_detail->item.kind == ui::MediaKind::series;
}

// Empty for a catalogue title, whose people come from cast() as cards with photos.
QStringList TitlePageModel::castNames() const {
    QStringList names;
    if (m_detail && !m_isCatalogue)
        for (const QString& name : m_detail->cast) names << name;
    return names;
}

// Limited to movies: a series gives an empty list even if its detail carries file facts.
QStringList TitlePageModel::fileInfo() const {
    QStringList facts;
    if (m_detail && !m_isCatalogue && m_detail->item.kind == ui::MediaKind::movie)
        for (const QString& fact : m_detail->fileInfo) facts << fact;
    return facts;
}

TitlePageModel::DownloadKind TitlePageModel::downloadKind() const {
    switch (m_download.kind) {
        case DownloadLineKind::queued:
            return DownloadKind::Queued;
        case DownloadLineKind::downloading:
            return DownloadKind::Downloading;
        case DownloadLineKind::none:
            break;
    }
    return DownloadKind::None;
}

QString TitlePageModel::overview() const { return m_browse ? ui::qtext(m_browse->overview) : QString(); }

QList<TitleProviderValue> TitlePageModel::providers() const {
    QList<TitleProviderValue> chips;
    if (!m_browse) return chips;
    for (const core::WatchProvider& provider : m_browse->providers) {
        TitleProviderValue chip{.name = ui::qtext(provider.name)};
        if (provider.logoPath) {
            // The URL is built here only to learn whether there is one. personArtwork falls back
            // to a generated placeholder without saying so, and that must not count as a logo.
            if (const auto url = provider.logoPath->url(core::ImageSize::w92, core::ImageConfiguration::current())) {
                chip.hasLogo = true;
                chip.logo = ui::ArtworkValue::of(
                    personArtwork(provider.name, provider.logoPath, core::ImageSize::w92, "play.tv"));
            }
        }
        chips.push_back(chip);
    }
    return chips;
}

QString TitlePageModel::noProvidersText() const { return app::noProvidersText(ui::qtext(currentRegion())); }

QList<TitleCastValue> TitlePageModel::cast() const {
    QList<TitleCastValue> cards;
    if (!m_browse) return cards;
    // Stops at the smaller of the cast size and kCastCardsShown; openPerson still searches the
    // full cast.
    for (std::size_t i = 0; i < m_browse->cast.size() && i < kCastCardsShown; ++i) {
        const core::CastMember& member = m_browse->cast[i];
        // The id travels as a double, which holds whole numbers exactly up to 2 to the power of
        // 53. openPerson makes the same conversion before it compares.
        cards.push_back({.id = static_cast<double>(member.id),
                         .name = ui::qtext(member.name),
                         .role = castRole(member),
                         .photo = ui::ArtworkValue::of(
                             personArtwork(member.name, member.profilePath, core::ImageSize::w185, "person.fill"))});
    }
    return cards;
}

QString TitlePageModel::crewLine() const { return m_browse ? crewLineText(m_browse->crew) : QString(); }

bool TitlePageModel::hasCollection() const { return m_browse && m_browse->collection.has_value(); }

QString TitlePageModel::collectionName() const {
    return hasCollection() ? ui::qtext(m_browse->collection->name) : QString();
}

QString TitlePageModel::collectionOverview() const {
    return hasCollection() ? ui::qtext(m_browse->collection->overview.value_or(std::string())) : QString();
}

// Builds the nested values anew on each call. A missing still, air date or overview leaves
// placeholder art or an empty string, so no episode is dropped for lack of data.
QList<CatalogueSeasonValue> TitlePageModel::catalogueSeasons() const {
    QList<CatalogueSeasonValue> seasons;
    if (!m_browse) return seasons;
    for (const core::SeasonDetails& season : m_browse->seasons) {
        QList<CatalogueEpisodeValue> episodes;
        for (const core::EpisodeInfo& episode : season.episodes) {
            const ui::PlaceholderArt placeholder{static_cast<double>(placeholderArtSeed(episode.name, 7)) / 997.0,
                                                 QStringLiteral("tv"), 0};
            ui::Artwork still = ui::Artwork::generated(placeholder);
            if (episode.stillPath) {
                if (const auto url = episode.stillPath->url(core::ImageSize::w300, core::ImageConfiguration::current()))
                    still = ui::Artwork::remote(QUrl(ui::qtext(url->toString())), placeholder);
            }
            QString date;
            if (episode.airDate) {
                // Formatting in UTC gives the same calendar day whatever time zone the viewer is
                // in.
                date = ui::formatters::calendarDate(static_cast<std::int64_t>(base::unixMilliseconds(*episode.airDate)),
                                                    ui::formatters::DayStyle::longDate, "UTC");
            }
            // Episode 3 named "Harbour" reads "Episode 3 · Harbour". Passing both arguments in one
            // arg call fills them in a single pass, so a "%1" inside an episode name is not
            // replaced.
            episodes.push_back({.title = ui::localized("Episode %1 \u00B7 %2")
                                             .arg(QString::number(episode.episodeNumber), ui::qtext(episode.name)),
                                .date = date,
                                .overview = ui::qtext(episode.overview.value_or(std::string())),
                                .still = ui::ArtworkValue::of(still)});
        }
        seasons.push_back({.name = ui::qtext(season.name), .episodes = episodes});
    }
    return seasons;
}

// --- Actions --------------------------------------------------------------------------------------

void TitlePageModel::trigger(Action action) {
    // The two enums are converted by number alone, so an action must have the same value in both.
    const auto id = static_cast<TitleActionId>(action);
    if (m_isCatalogue) {
        if (!m_browse) return;
        // A copy, because the coroutine started below goes on after this call, when m_browse may
        // have been replaced.
        const ui::PosterItem item = m_browse->item;
        if (id == TitleActionId::add) {
            detach(addCatalogueTitle());
        } else if (id == TitleActionId::play && item.isInLibrary && item.availability != ui::Availability::unaired) {
            // The lambda captures nothing and takes its data as parameters, which are kept in the
            // coroutine frame. Captures would live in the temporary closure, which is gone once
            // this statement ends.
            detach([](std::shared_ptr<TitleLibrary> library, ui::PosterItem poster) -> asio::awaitable<void> {
                co_await library->playCatalogueTitle(std::move(poster));
            }(m_library, item));
        } else if (id == TitleActionId::play || id == TitleActionId::playFromStart) {
            // Reached by play when the title is not in the library or has not aired, and by
            // playFromStart in either case.
            detach(playFromCatalogue());
        } else if (id == TitleActionId::trailer) {
            // The break ends the loop after one pass, so only the first trailer is considered and
            // an empty list opens nothing.
            for (const core::Video& video : m_browse->trailers) {
                if (const auto url = video.externalURL(); url && m_host.openExternal)
                    m_host.openExternal(QUrl(ui::qtext(url->toString())));
                break;
            }
        }
        return;
    }
    if (!m_detail) return;
    const ui::PosterItem item = m_detail->item;
    if (id == TitleActionId::play) {
        m_library->play(item);
    } else if (id == TitleActionId::playFromStart) {
        m_library->playSeason(item, firstLibrarySeason(*m_detail), true);
    } else if (id == TitleActionId::notify) {
        toast(ui::localized("We'll let you know"),
              ui::localized("You'll get a notification when %1 is available.").arg(item.title),
              QStringLiteral("bell.fill"));
    } else if (id == TitleActionId::download) {
        detach(download());
    } else if (id == TitleActionId::monitor) {
        detach(monitor());
    } else if (id == TitleActionId::why && m_library->hasServices()) {
        // A second request while the sheet is open changes nothing, so the model on show is not
        // swapped.
        if (!m_showWhyRelease) {
            // The last sheet's model stays until this one replaces it, so a sheet fading out
            // still draws it.
            if (m_whyRelease) m_whyRelease->deleteLater();
            m_whyRelease = new WhyReleaseModel(catalogue(), m_id, m_scheduler, nullptr, this);
            m_showWhyRelease = true;
            Q_EMIT showWhyReleaseChanged();
        }
    }
}

void TitlePageModel::whyReleaseClosed() {
    if (!m_showWhyRelease) return;
    m_showWhyRelease = false;
    Q_EMIT showWhyReleaseChanged();
}

// m_isAdding both blocks a second add or play while one is running and feeds catalogueActions, so
// the buttons are rebuilt when it changes.
void TitlePageModel::setAdding(bool adding) {
    if (m_isAdding == adding) return;
    m_isAdding = adding;
    refreshActions();
}

// Edits the loaded details in place instead of loading them again. From then on trigger sends play
// to playCatalogueTitle, unless the title is unaired.
void TitlePageModel::markInLibrary() {
    if (!m_browse || m_browse->item.isInLibrary) return;
    m_browse->item.isInLibrary = true;
    refreshActions();
}

asio::awaitable<void> TitlePageModel::addCatalogueTitle() {
    const auto catalogue = this->catalogue();
    if (!catalogue || !m_browse || m_isAdding) co_return;
    // Turns null when the page is destroyed, which can happen during the wait below.
    const QPointer<TitlePageModel> self(this);
    // The host outlives the page: the notice shows after the page has gone.
    const ScreenHost host = m_host;
    const ui::PosterItem item = m_browse->item;
    // Set before the first wait, so a second press finds m_isAdding true and stops.
    setAdding(true);
    const LibraryAddition addition = co_await LibraryAddition::of(catalogue->addPosterItemToLibrary(item));
    using Kind = LibraryAddition::Kind;
    if (self) {
        // Both results mean the library holds the title. It is marked before the adding flag
        // falls, so the buttons are not briefly rebuilt as if the title were still to be added.
        if (addition.kind == Kind::added || addition.kind == Kind::alreadyThere) self->markInLibrary();
        self->setAdding(false);
    }
    if (!host.showToast) co_return;
    Toast notice;
    notice.systemImage = QStringLiteral("checkmark.circle.fill");
    switch (addition.kind) {
        case Kind::added:
            notice.title = ui::localized("Added %1").arg(ui::qtext(addition.title->title));
            notice.detail = ui::localized("Now monitored in your library.");
            break;
        case Kind::alreadyThere: {
            notice.title = ui::localized("Already in your library");
            notice.actionTitle = ui::localized("Show");
            const QString id = ui::qtext(addition.existing->upperText());
            const SidebarItem tab = item.kind == ui::MediaKind::series ? SidebarItem::tv : SidebarItem::movies;
            // Runs when the user presses the button, after this coroutine has ended, so it
            // captures copies. The tab is selected first and the title opened second.
            notice.action = [host, tab, id] {
                if (host.selectTab) host.selectTab(tab);
                if (host.openTitle) host.openTitle(id);
            };
            break;
        }
        case Kind::failed:
            // Replaces the whole notice, including the check mark set above.
            notice = titleFailureToast(ui::localized("Couldn't add title"), addition.failure);
            break;
        case Kind::cancelled:
            // A cancelled add ends without a notice; the adding flag has already been cleared.
            co_return;
    }
    host.showToast(std::move(notice), kToastSeconds);
}

asio::awaitable<void> TitlePageModel::playFromCatalogue() {
    if (!m_browse || m_isAdding) co_return;
    const QPointer<TitlePageModel> self(this);
    // Keeps the library alive through the call even if the page goes away meanwhile.
    const std::shared_ptr<TitleLibrary> library = m_library;
    const ui::PosterItem item = m_browse->item;
    const std::int64_t season = firstPlayableSeason(*m_browse);
    setAdding(true);
    bool played = false;
    try {
        played = co_await library->addAndPlay(item, season);
    } catch (...) {
        // Any throw, a cancellation included, counts as not played, so the code below still runs
        // and clears the adding flag.
        played = false;
    }
    if (!self) co_return;
    if (played) self->markInLibrary();
    self->setAdding(false);
}

// Runs one service command for the shown library title and reports the result. It ends silently
// without services, loaded details or an item id that parses as a UUID. notice words a successful
// answer, and failureTitle heads the toast when the command threw. After the wait only locals and
// parameters are used, so the page may be gone by then.
template <class T>
asio::awaitable<void> TitlePageModel::libraryCommand(
    std::function<asio::awaitable<T>(CatalogueServices&, base::Uuid)> command,
    std::function<Toast(T answer, const QString& title)> notice, QString failureTitle) {
    // Held until the coroutine ends, since command receives only a reference to the services.
    const auto catalogue = this->catalogue();
    if (!catalogue || !m_detail) co_return;
    const auto id = base::Uuid::parse(ui::utf8(m_detail->item.id));
    if (!id) co_return;
    const ScreenHost host = m_host;
    const QString title = m_detail->item.title;
    auto outcome = co_await titleCallOutcome(command(*catalogue, *id));
    if (!host.showToast || base::isCancellation(outcome.failure)) co_return;
    host.showToast(
        outcome.value ? notice(std::move(*outcome.value), title) : titleFailureToast(failureTitle, outcome.failure),
        kToastSeconds);
}

asio::awaitable<void> TitlePageModel::download() {
    co_await libraryCommand<std::int64_t>(
        [](CatalogueServices& catalogue, base::Uuid id) { return catalogue.searchNow(id); },
        [](std::int64_t grabbed, const QString& title) {
            // An answer of 0 is a search that succeeded without a grab, so it gets its own notice
            // and not the failure one; 1 or 3 reads as queued.
            if (grabbed >= 1) {
                return Toast{.title = ui::localized("Download queued"),
                             .detail = title,
                             .systemImage = QStringLiteral("arrow.down.circle.fill")};
            }
            return Toast{.title = ui::localized("No release was grabbed"),
                         .detail = ui::localized("Check indexers, quality settings, or availability."),
                         .systemImage = QStringLiteral("info.circle")};
        },
        ui::localized("Couldn't start download"));
}

asio::awaitable<void> TitlePageModel::monitor() {
    co_await libraryCommand<bool>(
        [](CatalogueServices& catalogue, base::Uuid id) -> asio::awaitable<bool> {
            // libraryCommand keeps the answer in an optional, which cannot hold void, so the
            // command returns a bool that the notice ignores.
            co_await catalogue.monitorTitle(id);
            co_return true;
        },
        [](bool, const QString& title) {
            return Toast{.title = ui::localized("Monitoring %1").arg(title),
                         .detail = ui::localized("New releases will download automatically."),
                         .systemImage = QStringLiteral("eye.fill")};
        },
        ui::localized("Couldn't monitor title"));
}

// --- Seasons and people ---------------------------------------------------------------------------

void TitlePageModel::toggleSeason(int number) {
    // Toggling season 2 twice inserts it and then removes it; refreshSeasons passes the set on,
    // and setSeasons reuses the episode models.
    if (m_expanded.contains(number)) {
        m_expanded.erase(number);
    } else {
        m_expanded.insert(number);
    }
    refreshSeasons();
}

void TitlePageModel::playSeason(int number, bool fromFirstEpisode) {
    if (m_detail) m_library->playSeason(m_detail->item, number, fromFirstEpisode);
}

// The pointer leads into m_detail, so it is valid only until a load or toggleWatched replaces
// that. Null when no episode has the id.
const ui::EpisodeModel* TitlePageModel::findEpisode(const QString& id) const {
    if (!m_detail) return nullptr;
    for (const ui::SeasonModel& season : m_detail->seasons)
        for (const ui::EpisodeModel& episode : season.episodes)
            if (episode.id == id) return &episode;
    return nullptr;
}

void TitlePageModel::playEpisode(const QString& episodeId) {
    // A non-null episode proves that m_detail is set, so it can be dereferenced without another
    // test.
    if (const ui::EpisodeModel* episode = findEpisode(episodeId)) m_library->playEpisode(m_detail->item, *episode);
}

void TitlePageModel::toggleWatched(const QString& episodeId) {
    const ui::EpisodeModel* found = findEpisode(episodeId);
    if (!found) return;
    // A copy, because found points into m_detail, which is replaced below.
    const ui::EpisodeModel episode = *found;
    auto flip = flippedEpisode(*m_detail, episode);
    if (!flip) return;
    // Must come before the next line, which moves flip->detail away. The page then shows the new
    // mark from its own copy, without waiting for a reload.
    m_library->setEpisodeWatched(flip->detail.item, episode, flip->watched);
    m_detail = std::move(flip->detail);
    refreshSeasons();
}

void TitlePageModel::openPerson(double castId) {
    if (!m_browse) return;
    for (const core::CastMember& member : m_browse->cast) {
        // Both sides went through the same conversion, so equal ids compare equal. The first match
        // ends the search, and an unknown id does nothing.
        if (static_cast<double>(member.id) != castId) continue;
        core::PersonSummary person;
        person.id = member.id;
        person.name = member.name;
        person.profilePath = member.profilePath;
        if (m_host.presentPerson) m_host.presentPerson(person);
        return;
    }
}

void TitlePageModel::openTitle(const QString& id) {
    if (!id.isEmpty() && m_host.openTitle) m_host.openTitle(id);
}

void TitlePageModel::prepareAhead() {
    if (m_host.prepareAhead) m_host.prepareAhead({});
}

}  // namespace pellora::app
