/*
 * Runs the discover page as a small state machine: asynchronous loads and user actions change
 * private state through setters, which notify QML and recompute the page where it depends on them.
 * A load ends in a snapshot or an error, and a snapshot feeds the hero, the chips and the shelves,
 * with the library's newest titles as a further shelf. Picking a chip runs a separate request
 * whose number decides whether its answer still counts. Coroutines may outlast the model, so after
 * a wait they check a liveness guard or use only their own copies.
 */
#include "app/screens/discover/DiscoverScreenModel.hpp"

#include <algorithm>
#include <chrono>
#include <numeric>

#include <QPointer>

#include <asio/strand.hpp>

#include "app/display/FailureText.hpp"
#include "app/model/LibraryAddition.hpp"
#include "base/async/Cancellation.hpp"
#include "core/metadata/MetadataError.hpp"
#include "ui/Localized.hpp"
#include "ui/MainExecutor.hpp"
#include "ui/NotifyingSetter.hpp"
#include "ui/TextConversion.hpp"
#include "ui/diagnostics/PerfLog.hpp"
#include "ui/models/ShelfViewModel.hpp"

namespace pellora::app {

namespace {

// The result points into the vector, so it holds only until that vector is changed or replaced.
const ui::PosterItem* findIn(const std::vector<ui::PosterItem>& items, const QString& id) {
    const auto it = std::find_if(items.begin(), items.end(), [&](const ui::PosterItem& item) { return item.id == id; });
    return it == items.end() ? nullptr : &*it;
}

}  // namespace

// --- Rules ----------------------------------------------------------------------------------------

DiscoverPage discoverPage(bool hasKey, bool isLoading, bool hasError, bool hasSnapshot) {
    // The order is the rule: a missing key hides even a loaded snapshot, and an error takes the
    // page only when there is nothing to show. With a key, no load, an error and a snapshot, the
    // result is loaded, so a failed refresh leaves the old shelves up.
    if (!hasKey) return DiscoverPage::noKey;
    if (isLoading) return DiscoverPage::loading;
    if (hasError && !hasSnapshot) return DiscoverPage::error;
    if (!hasSnapshot) return DiscoverPage::empty;
    return DiscoverPage::loaded;
}

// Rethrowing is how the stored exception's type is recovered. A null pointer, another exception
// type or an unlisted kind all fall through to the connection sentence at the end.
QString discoverFailureMessage(const std::exception_ptr& failure) {
    try {
        if (failure) std::rethrow_exception(failure);
    } catch (const core::MetadataError& error) {
        switch (error.kind()) {
            case core::MetadataError::Kind::decoding:
                return ui::localized("TMDB's answer couldn't be read. Try again later.");
            case core::MetadataError::Kind::rateLimited:
            case core::MetadataError::Kind::server:
                return ui::localized("TMDB couldn't answer just now. Try again in a moment.");
            case core::MetadataError::Kind::invalidAPIKey:
                return ui::localized("Check the TMDB key in Settings, then try again.");
            default:
                break;
        }
    } catch (...) {
    }
    return ui::localized("Check your connection, then try again.");
}

std::vector<ui::ShelfModel> discoverShelves(const DiscoverSnapshot& snapshot,
                                            const std::vector<ui::PosterItem>& libraryTitles) {
    std::vector<ui::ShelfModel> shelves;
    // Takes its items by value, so the snapshot's lists are copied and stay intact for later
    // rebuilds.
    const auto shelf = [&](const char* title, std::vector<ui::PosterItem> items) {
        if (items.empty()) return;
        const QString name = ui::localized(title);
        // The localized title doubles as the shelf's id, so two shelves must not share a title.
        shelves.push_back(ui::ShelfModel{name, name, std::nullopt, ui::ShelfStyle::poster, std::move(items), false});
    };
    shelf("Trending this week", snapshot.trending);
    shelf("Popular Movies", snapshot.popularMovies);
    shelf("Popular Series", snapshot.popularSeries);
    shelf("New Releases", snapshot.newReleases);
    shelf("Coming Soon", snapshot.upcoming);
    shelf("Because You Watched", snapshot.recommendations);
    // Picking again from a list already cut to its newest titles changes nothing, because the
    // order and the ties are kept.
    shelf("Recently Added", newestTitles(libraryTitles, DiscoverScreenModel::kRecentlyAdded));
    return shelves;
}

std::vector<ui::PosterItem> newestTitles(const std::vector<ui::PosterItem>& titles, std::size_t count) {
    // Sorts indexes instead of posters, so only the chosen posters are copied. With addedAt values
    // 3, 9, 9 and a count of 2, the order starts 1, 2 and those two posters are returned.
    std::vector<std::size_t> order(titles.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Fewer titles than asked for gives them all; an empty library gives an empty result.
    const std::size_t kept = std::min(count, order.size());
    std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(kept), order.end(),
                      [&](std::size_t a, std::size_t b) {
                          if (titles[a].addedAt != titles[b].addedAt) return titles[a].addedAt > titles[b].addedAt;
                          // partial_sort is not stable, so equal times need the index to keep the
                          // library's order.
                          return a < b;
                      });
    std::vector<ui::PosterItem> newest;
    newest.reserve(kept);
    for (std::size_t i = 0; i < kept; ++i) newest.push_back(titles[order[i]]);
    return newest;
}

// --- The screen -----------------------------------------------------------------------------------

DiscoverScreenModel::DiscoverScreenModel(std::shared_ptr<CatalogueServices> catalogue, ScreenHost host, QObject* parent)
    : QObject(parent),
      m_catalogue(std::move(catalogue)),
      m_host(std::move(host)),
      m_shelves(new ui::ShelfListModel(this)),
      m_filtered(new ui::PosterListModel(this)) {
    m_filtered->setActions([this](const ui::PosterItem& item) { return posterActions(item); });
    if (m_catalogue) {
        m_keyObserver = QObject::connect(m_catalogue.get(), &CatalogueServices::hasMetadataKeyChanged, this, [this] {
            // The page is refreshed first because a removed key must show at once. A key that
            // arrives while the page is on screen starts the load that could not run without it.
            refreshPage();
            if (hasKey() && m_shown) appear();
        });
    }
    // The page member starts as Loading; without a key this moves it to NoKey before anyone reads
    // it.
    refreshPage();
    // Both chip lists are rebuilt from the snapshot through chipsChanged, so that signal must
    // follow every change of the snapshot.
    m_genresList = ValueListModel::following(this, &DiscoverScreenModel::chipsChanged, [this] { return genres(); });
    m_providersList =
        ValueListModel::following(this, &DiscoverScreenModel::chipsChanged, [this] { return providers(); });
}

DiscoverScreenModel::~DiscoverScreenModel() {
    *m_alive = false;
    // Qt would drop this connection only in the QObject base destructor, after the members its
    // lambda reads are gone.
    QObject::disconnect(m_keyObserver);
    if (m_loadTask) m_loadTask->cancel();
}

bool DiscoverScreenModel::hasKey() const { return m_catalogue && m_catalogue->hasMetadataKey(); }

void DiscoverScreenModel::setLibraryTitles(const std::vector<ui::PosterItem>& titles) {
    // Compares just the kept titles, so a change to an older title does not rebuild the shelves.
    std::vector<ui::PosterItem> newest = newestTitles(titles, kRecentlyAdded);
    if (newest == m_recentlyAdded) return;
    m_recentlyAdded = std::move(newest);
    refreshShelves();
}

QString DiscoverScreenModel::heroItemId() const { return hasHero() ? m_snapshot->featured->id : QString(); }

QString DiscoverScreenModel::heroTitle() const { return hasHero() ? m_snapshot->featured->title : QString(); }

QStringList DiscoverScreenModel::heroMetadata() const {
    // A year of zero or below counts as unknown and gives an empty list; 2024 gives one entry,
    // "2024".
    if (!hasHero() || m_snapshot->featured->year <= 0) return {};
    return {QString::number(m_snapshot->featured->year)};
}

ui::ArtworkValue DiscoverScreenModel::heroBackdrop() const {
    if (!hasHero()) return {};
    return ui::ArtworkValue::of(m_snapshot->featured->backdrop);
}

QList<DiscoverChipValue> DiscoverScreenModel::genres() const {
    QList<DiscoverChipValue> chips;
    if (!m_snapshot) return chips;
    for (const core::Genre& genre : m_snapshot->genres) {
        chips.push_back({.id = static_cast<double>(genre.id), .name = ui::qtext(genre.name)});
    }
    return chips;
}

QList<DiscoverChipValue> DiscoverScreenModel::providers() const {
    QList<DiscoverChipValue> chips;
    if (!m_snapshot) return chips;
    for (const core::WatchProvider& provider : m_snapshot->providers) {
        // Keeps the catalogue's order and stops at the limit: of 20 providers, the first 12 become
        // chips.
        if (chips.size() >= kProviderChips) break;
        chips.push_back({.id = static_cast<double>(provider.id), .name = ui::qtext(provider.name)});
    }
    return chips;
}

// --- Loading --------------------------------------------------------------------------------------

void DiscoverScreenModel::setShown(bool shown) {
    // Guards against repeated writes from QML. appear() has no such guard, which lets the key
    // observer call it again while the page is already shown.
    if (shown == m_shown) return;
    if (shown) {
        appear();
    } else {
        disappear();
    }
}

void DiscoverScreenModel::appear() {
    ui::setNotifying(this, m_shown, true, &DiscoverScreenModel::shownChanged);
    // One stored load at a time; a finished one does not block, so showing the page again
    // refreshes it.
    if (m_loadTask && !m_loadTask->isDone()) return;
    m_loadTask = base::spawnTask(asio::make_strand(ui::mainExecutor()), load());
}

void DiscoverScreenModel::disappear() {
    ui::setNotifying(this, m_shown, false, &DiscoverScreenModel::shownChanged);
    if (m_loadTask) m_loadTask->cancel();
    // Dropping the handle lets the next appear() start a new load even if the cancelled one has
    // not finished yet.
    m_loadTask.reset();
}

// With no handle kept, neither hiding the page nor the destructor can cancel this load; the alive
// flag in load() covers it instead.
void DiscoverScreenModel::reload() { base::spawnTask(asio::make_strand(ui::mainExecutor()), load()); }

asio::awaitable<void> DiscoverScreenModel::load() {
    // A copy of the shared flag lives in the coroutine, so it can be read after the model is
    // destroyed.
    const auto alive = m_alive;
    if (!hasKey()) {
        setLoading(false);
        co_return;
    }
    // The loading page appears only before the first snapshot; later loads refresh behind the
    // visible shelves.
    if (!m_snapshot) setLoading(true);
    setError(std::nullopt);
    const auto started = ui::PerfLog::Clock::now();
    // This copy keeps the services alive across the wait, even if the model goes away meanwhile.
    const auto catalogue = m_catalogue;
    std::optional<DiscoverSnapshot> loaded;
    std::exception_ptr failure;
    try {
        loaded = co_await catalogue->discoverSnapshot();
    } catch (...) {
        failure = std::current_exception();
    }
    // Touches no member, so it can come before the alive check and also times failed and cancelled
    // loads.
    ui::PerfLog::record("DiscoverScreen.load", ui::PerfLog::seconds(started));
    if (!*alive) co_return;
    if (loaded) {
        setSnapshot(std::move(*loaded));
    } else if (!base::isCancellation(failure)) {
        // The message is set before the error, so it is ready by the time the error page can
        // appear.
        ui::setNotifying(this, m_errorMessage, discoverFailureMessage(failure),
                         &DiscoverScreenModel::errorMessageChanged);
        setError(shownFailureSentence(failure, genericFailureSentence()));
    }
    // Comes last because loading outranks the other states. When a first load fails, the page
    // stays Loading through setError() and turns to Error here; when it succeeds, it turns to
    // Loaded here with the shelves already filled.
    setLoading(false);
}

// --- Filters --------------------------------------------------------------------------------------

void DiscoverScreenModel::selectGenre(qint64 id) { select(id, std::nullopt, id); }

void DiscoverScreenModel::selectProvider(qint64 id) { select(std::nullopt, id, id); }

void DiscoverScreenModel::select(std::optional<std::int64_t> genre, std::optional<std::int64_t> provider,
                                 std::int64_t id) {
    // Read before the selection changes: moving from one chip to another keeps the page filtered,
    // so isFilteredChanged is sent only for the first pick. Genres and providers share one
    // selection, so picking one kind replaces the other.
    const bool wasFiltered = isFiltered();
    m_selection = id;
    if (!wasFiltered) Q_EMIT isFilteredChanged();
    setFiltering(true);
    base::spawnTask(asio::make_strand(ui::mainExecutor()), applyFilter(genre, provider));
}

asio::awaitable<void> DiscoverScreenModel::applyFilter(std::optional<std::int64_t> genre,
                                                       std::optional<std::int64_t> provider) {
    // Becomes null when the model is destroyed, and must be tested after the wait before any
    // member is read.
    const QPointer<DiscoverScreenModel> self(this);
    // If chip A takes number 1 and chip B number 2, A's late answer finds 1 against 2 and is
    // dropped.
    const std::int64_t request = ++m_filterRequest;
    if (!m_catalogue) {
        setFilteredItems({});
        setFiltering(false);
        co_return;
    }
    const auto catalogue = m_catalogue;
    std::optional<std::vector<ui::PosterItem>> picks;
    std::exception_ptr failure;
    try {
        picks = co_await catalogue->filteredPicks(genre, provider);
    } catch (...) {
        failure = std::current_exception();
    }
    // Only the newest request speaks: an older answer would show one chip's picks under another.
    if (!self || request != m_filterRequest) co_return;
    if (picks) {
        setFilteredItems(std::move(*picks));
    } else if (!base::isCancellation(failure)) {
        setError(shownFailureSentence(failure, genericFailureSentence()));
    }
    // A superseded request returns before this, so the busy state lasts until the newest one ends.
    setFiltering(false);
}

void DiscoverScreenModel::clearFilter() {
    // Nothing is cancelled here; raising the number makes a running request's answer stale, so it
    // cannot refill the cleared list. As that request then skips its own reset, the busy state is
    // ended below.
    ++m_filterRequest;
    const bool wasFiltered = isFiltered();
    m_selection.reset();
    setFilteredItems({});
    setFiltering(false);
    if (wasFiltered) Q_EMIT isFilteredChanged();
}

// With no snapshot and no load running, this turns the error page into the empty one.
void DiscoverScreenModel::dismissError() { setError(std::nullopt); }

// --- Posters --------------------------------------------------------------------------------------

const ui::PosterItem* DiscoverScreenModel::findItem(const QString& id) const {
    // The search runs over the snapshot, then the filtered picks, then the recent titles, and the
    // first match wins. The pointer refers to stored items and must be used before any of those
    // lists is replaced.
    if (m_snapshot) {
        if (m_snapshot->featured && m_snapshot->featured->id == id) return &*m_snapshot->featured;
        for (const auto* list : {&m_snapshot->trending, &m_snapshot->popularMovies, &m_snapshot->popularSeries,
                                 &m_snapshot->newReleases, &m_snapshot->upcoming, &m_snapshot->recommendations}) {
            if (const auto* item = findIn(*list, id)) return item;
        }
    }
    if (const auto* item = m_filtered->item(id)) return item;
    return findIn(m_recentlyAdded, id);
}

void DiscoverScreenModel::openDetails(const QString& itemId) {
    if (m_host.openTitle) m_host.openTitle(itemId);
}

void DiscoverScreenModel::want(const QString& itemId) {
    // An id that is no longer on the page does nothing.
    if (const auto* item = findItem(itemId)) want(*item);
}

void DiscoverScreenModel::want(const ui::PosterItem& item) {
    if (!m_catalogue) return;
    // addWanted() takes the item by value, since this reference may point into a snapshot that a
    // load replaces during the wait.
    base::spawnTask(asio::make_strand(ui::mainExecutor()), addWanted(item));
}

asio::awaitable<void> DiscoverScreenModel::addWanted(ui::PosterItem item) {
    // With the catalogue and host copied, nothing after the wait touches the model, so the result
    // is reported even if the screen has been closed.
    const auto catalogue = m_catalogue;
    const ScreenHost host = m_host;
    const LibraryAddition addition = co_await LibraryAddition::of(catalogue->addPosterItemToLibrary(item));
    switch (addition.kind) {
        case LibraryAddition::Kind::added:
            if (host.showToast) {
                host.showToast(Toast{.title = ui::localized("Added %1").arg(ui::qtext(addition.title->title)),
                                     .detail = ui::localized("Monitoring is on."),
                                     .systemImage = QStringLiteral("checkmark.circle.fill"),
                                     .actionTitle = std::nullopt,
                                     .action = {}},
                               kToastSeconds);
            }
            break;
        case LibraryAddition::Kind::alreadyThere:
            // The tab is switched before the title is opened, and the title opened is the
            // library's existing entry, not the poster's own id.
            if (host.selectTab)
                host.selectTab(item.kind == ui::MediaKind::series ? SidebarItem::tv : SidebarItem::movies);
            if (host.openTitle) host.openTitle(ui::qtext(addition.existing->upperText()));
            break;
        case LibraryAddition::Kind::failed:
            if (host.showToast) {
                host.showToast(Toast{.title = ui::localized("Couldn't add title"),
                                     .detail = shownFailureSentence(addition.failure, genericFailureSentence()),
                                     .systemImage = QStringLiteral("exclamationmark.triangle"),
                                     .actionTitle = std::nullopt,
                                     .action = {}},
                               kToastSeconds);
            }
            break;
        // A cancelled addition ends without a toast.
        case LibraryAddition::Kind::cancelled:
            break;
    }
}

std::vector<ui::PosterAction> DiscoverScreenModel::posterActions(const ui::PosterItem& item) {
    // The actions are stored in list models and may run much later, so they hold a guarded pointer
    // and their own copy of the item or id.
    const QPointer<DiscoverScreenModel> self(this);
    return {
        ui::PosterAction{QStringLiteral("want"), ui::localized("Want It"), QStringLiteral("plus"), false,
                         [self, item] {
                             if (self) self->want(item);
                         }},
        ui::PosterAction{QStringLiteral("details"), ui::localized("Show Details"), QStringLiteral("info.circle"), false,
                         [self, id = item.id] {
                             if (self) self->openDetails(id);
                         }},
    };
}

void DiscoverScreenModel::setUpMetadata() {
    if (m_host.openSettings) m_host.openSettings(QStringLiteral("metadata"));
}

// --- State ----------------------------------------------------------------------------------------

void DiscoverScreenModel::setSnapshot(DiscoverSnapshot snapshot) {
    // The snapshot must be in place before the signals, because the hero and chip getters read it
    // when they are notified.
    m_snapshot = std::move(snapshot);
    Q_EMIT heroChanged();
    Q_EMIT chipsChanged();
    refreshShelves();
    refreshPage();
}

void DiscoverScreenModel::setLoading(bool loading) {
    if (m_isLoading == loading) return;
    m_isLoading = loading;
    refreshPage();
}

void DiscoverScreenModel::setError(std::optional<QString> error) {
    // An unchanged error sends no signal and cannot alter the page, so the refresh is skipped.
    if (!ui::setNotifying(this, m_error, std::move(error), &DiscoverScreenModel::errorTextChanged)) return;
    refreshPage();
}

void DiscoverScreenModel::setFiltering(bool filtering) {
    ui::setNotifying(this, m_isFiltering, filtering, &DiscoverScreenModel::isFilteringChanged);
}

void DiscoverScreenModel::setFilteredItems(std::vector<ui::PosterItem> items) {
    // The count is taken before the swap, so replacing 5 picks with 5 others sends no count
    // change.
    const int before = filteredCount();
    m_filtered->setItems(std::move(items));
    if (filteredCount() != before) Q_EMIT filteredCountChanged();
}

void DiscoverScreenModel::refreshShelves() {
    // Without a snapshot there are no shelves at all, not even the library's recent titles; those
    // wait until one arrives.
    if (!m_snapshot) {
        m_shelves->setShelves({});
        return;
    }
    m_shelves->setShelves(discoverShelves(*m_snapshot, m_recentlyAdded));
    for (const ui::ShelfModel& shelf : m_shelves->shelves()) {
        if (auto* view = m_shelves->shelf(shelf.id)) {
            // Shelf views that already have their actions keep them; the others get them here,
            // after setShelves(), when the views can be looked up.
            if (!view->items()->hasActions()) {
                view->items()->setActions([this](const ui::PosterItem& item) { return posterActions(item); });
            }
        }
    }
}

void DiscoverScreenModel::refreshPage() {
    // Must run after a change to the key, the loading flag, the error or the snapshot, since the
    // page is stored and not computed on reading.
    const auto page =
        static_cast<Page>(discoverPage(hasKey(), m_isLoading, m_error.has_value(), m_snapshot.has_value()));
    if (m_page == page) return;
    m_page = page;
    Q_EMIT pageChanged();
}

}  // namespace pellora::app
