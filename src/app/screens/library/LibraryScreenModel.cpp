/*
 * Keeps a library page's grid, selection, preview and empty state in step with the titles and the
 * user's choices. A changed input makes the main thread take a snapshot and start a recompute,
 * whose heavy part runs on a work executor and returns an Outcome to apply(). Two counters guard
 * that return: the revision tells whether the catalogue still fits the titles, the generation
 * whether the rows answer the latest request. The prepared catalogue is also kept process-wide, so
 * another page can start from it.
 */
#include "app/screens/library/LibraryScreenModel.hpp"

#include <utility>

#include <QStringList>

#include "app/model/CommandKeys.hpp"
#include "app/model/UnreadableLibrary.hpp"
#include "app/model/ViewWork.hpp"
#include "base/Error.hpp"
#include "base/Preferences.hpp"
#include "base/SettingKeys.hpp"
#include "base/async/Offload.hpp"
#include "ui/Localized.hpp"
#include "ui/NotifyingSetter.hpp"
#include "ui/TextConversion.hpp"
#include "ui/diagnostics/PerfLog.hpp"
#include "ui/models/ReleaseOffMain.hpp"

namespace pellora::app {

namespace {

// The casts go by number, so the page's enums must keep their enumerators in the same order as the
// rule enums.
LibraryFilter toRule(LibraryScreenModel::Filter filter) { return static_cast<LibraryFilter>(filter); }
LibrarySort toRule(LibraryScreenModel::Sort sort) { return static_cast<LibrarySort>(sort); }

// The last catalogue prepared, so the other library page over the same titles (Movies, then TV
// Shows) starts from it: the same list at the same revision, since the list may change in place.
// Main thread; a list that has gone matches no other.
struct PreparedCatalogue {
    // Held weakly, so remembering the last catalogue does not keep the title list itself alive.
    std::weak_ptr<const std::vector<ui::PosterItem>> titles;
    std::int64_t revision = -1;
    std::shared_ptr<const LibraryCatalogue> catalogue;
};

// The reference is to one object shared by the pages; apply() writes through it.
PreparedCatalogue& lastPrepared() {
    static PreparedCatalogue prepared;
    return prepared;
}

// What one recompute reads: everything is its own, so it can run on any thread.
struct Inputs {
    std::shared_ptr<const LibraryCatalogue> catalogue;
    // The titles to prepare a catalogue from, when there is none yet.
    std::shared_ptr<const std::vector<ui::PosterItem>> titles;
    // The grid's rows when the recompute started, which the steps to the result start from.
    ui::KeyedListModel::Base shown;
    ui::MediaKind kind = ui::MediaKind::movie;
    QString query;
    LibraryFilter filter = LibraryFilter::all;
    LibrarySort sort = LibrarySort::title;
};

}  // namespace

// What a recompute brings back to the main thread. The catalogue can be of use even when the rows
// are out of date, so the revision and the generation are carried and checked separately.
struct LibraryScreenModel::Outcome {
    std::shared_ptr<const LibraryCatalogue> catalogue;
    std::int64_t revision = -1;
    std::uint64_t generation = 0;
    ui::PosterListModel::Prepared visible;
};

LibraryScreenModel::LibraryScreenModel(std::shared_ptr<LibraryTitles> titles,
                                       std::shared_ptr<base::Preferences> preferences, ScreenHost host, QObject* parent)
    : QObject(parent), m_titles(std::move(titles)), m_host(std::move(host)), m_visible(new ui::PosterListModel(this)) {
    // Preferences may be null. The poster width then reads as the setting's fallback, and setting
    // it does nothing.
    if (preferences) {
        m_posterWidth = std::make_unique<ui::Preference>(std::move(preferences), base::SettingKeys::libraryPosterWidth);
        connect(m_posterWidth.get(), &ui::Preference::valueChanged, this, &LibraryScreenModel::posterWidthChanged);
    }
    connect(m_titles.get(), &LibraryTitles::titlesRevisionChanged, this, &LibraryScreenModel::titlesChanged);
    connect(m_titles.get(), &LibraryTitles::hasLoadedChanged, this, &LibraryScreenModel::refreshContent);
    connect(m_titles.get(), &LibraryTitles::libraryFailureChanged, this, [this] {
        refreshContent();
        // The same state may now give another reason.
        Q_EMIT emptyStateChanged();
    });
    // The callback belongs to the grid's model and holds the titles weakly, so it gives no actions
    // once they are gone.
    m_visible->setActions([weak = std::weak_ptr<LibraryTitles>(m_titles)](const ui::PosterItem& item) {
        const auto titles = weak.lock();
        return titles ? titles->posterActions(item) : std::vector<ui::PosterAction>{};
    });
    // Picks up a matching catalogue that another page has prepared. With no kind set yet, the
    // recompute it asks for returns without starting work.
    titlesChanged();
    // The choices are filled in once, so their localized titles are those of the moment the page
    // was made.
    m_filterChoicesList = new ValueListModel(this);
    m_filterChoicesList->setValues(filterChoices());
    m_sortChoicesList = new ValueListModel(this);
    m_sortChoicesList->setValues(sortChoices());
}

void LibraryScreenModel::setKindRaw(const QString& raw) {
    // Text that names no known kind is ignored and the present kind stays.
    if (const auto kind = ui::mediaKindFromRaw(ui::utf8(raw))) setKind(*kind);
}

void LibraryScreenModel::setKind(ui::MediaKind kind) {
    // Selection and preview are not reset here: they are repaired in apply(), once the rows of the
    // new kind are known.
    if (!ui::setNotifying(this, m_kind, kind, &LibraryScreenModel::kindChanged)) return;
    recompute();
}

void LibraryScreenModel::setQuery(const QString& query) {
    if (!ui::setNotifying(this, m_query, query, &LibraryScreenModel::queryChanged)) return;
    recompute();
}

void LibraryScreenModel::setFilter(Filter filter) {
    if (!ui::setNotifying(this, m_filter, filter, &LibraryScreenModel::filterChanged)) return;
    recompute();
}

void LibraryScreenModel::setSort(Sort sort) {
    if (!ui::setNotifying(this, m_sort, sort, &LibraryScreenModel::sortChanged)) return;
    recompute();
}

double LibraryScreenModel::posterWidth() const {
    constexpr auto& setting = base::SettingKeys::libraryPosterWidth;
    if (!m_posterWidth) return setting.fallback;
    // Clamped on reading as well as on writing, because the stored value may have come from
    // elsewhere and lie outside the range.
    return setting.range.clamped(m_posterWidth->value().toDouble());
}

void LibraryScreenModel::setPosterWidth(double width) {
    if (m_posterWidth) m_posterWidth->setValue(base::SettingKeys::libraryPosterWidth.range.clamped(width));
}

void LibraryScreenModel::setSelectionText(const QString& id) {
    std::optional<QString> next;
    // Empty text stands for no selection, so an empty id is never stored as a selected one.
    if (!id.isEmpty()) next = id;
    if (m_selection == next) return;
    m_selection = std::move(next);
    Q_EMIT selectionChanged();
    // The preview's getters depend on the selection, so they have to be read again as well.
    Q_EMIT previewChanged();
}

void LibraryScreenModel::setPreviewing(bool previewing) {
    if (!ui::setNotifying(this, m_isPreviewing, previewing, &LibraryScreenModel::isPreviewingChanged)) return;
    Q_EMIT previewChanged();
}

void LibraryScreenModel::titlesChanged() {
    if (m_titles->titlesRevision() != m_catalogueRevision) {
        m_catalogueRevision = m_titles->titlesRevision();
        const PreparedCatalogue& prepared = lastPrepared();
        // Both tests are needed: the same list may have changed in place, which the revision
        // shows, and another list could carry the same revision number, which the pointer shows.
        const bool reusable =
            prepared.revision == m_catalogueRevision && prepared.titles.lock() == m_titles->sharedTitles();
        // A null catalogue makes the recompute below prepare a new one from the current titles.
        m_catalogue = reusable ? prepared.catalogue : nullptr;
    }
    recompute();
}

void LibraryScreenModel::recompute() {
    // Without a kind there is nothing to select by; setKind() starts the first real recompute.
    if (!m_kind) return;
    ++m_recomputes;
    // The work reads this snapshot instead of the page, so later changes to the query, filter or
    // sort cannot reach a computation that is already running.
    Inputs inputs{.catalogue = m_catalogue,
                  .titles = nullptr,
                  .shown = m_visible->base(),
                  .kind = *m_kind,
                  .query = m_query,
                  .filter = toRule(m_filter),
                  .sort = toRule(m_sort)};
    // The title list is shared with the work only when a catalogue has to be prepared from it.
    if (!inputs.catalogue) {
        inputs.titles = m_titles->sharedTitles();
    }
    // Each request gets its own number. If typing "a" starts generation 5 and typing "ab" starts
    // 6, an outcome that carries 5 is not shown even if it arrives last.
    const std::uint64_t generation = ++m_generation;
    const std::int64_t revision = m_catalogueRevision;
    m_recomputing = true;
    // A newer request overwrites this time, so the total wait is measured from the latest change
    // and not from the first of a burst.
    m_recomputeStarted = ui::PerfLog::Clock::now();
    // An executor set on the page takes precedence over the shared one.
    asio::any_io_executor work = m_work ? m_work : viewWorkExecutor();
    // The page is captured through a QPointer, which becomes null when the page is deleted; the
    // work itself has no access to the page.
    m_task.restart([self = QPointer<LibraryScreenModel>(this), inputs = std::move(inputs), generation, revision,
                    work = std::move(work)]() mutable -> asio::awaitable<void> {
        // The inputs go with the work, so no copy of the grid's rows outlives it: the grid changes
        // its rows in place only when nothing else reads them.
        auto compute = [inputs = std::move(inputs), generation, revision]() mutable {
            const bool timed = ui::PerfLog::isEnabled();
            const auto started = ui::PerfLog::Clock::now();
            Outcome outcome;
            outcome.revision = revision;
            outcome.generation = generation;
            // Preparing a catalogue copies the title list and builds keys and matcher. Doing it
            // here keeps that cost off the main thread, and recomputes at the same revision can
            // reuse the result.
            outcome.catalogue =
                inputs.catalogue ? inputs.catalogue : ui::makeReleasedOffMain(LibraryCatalogue(*inputs.titles));
            const LibraryCatalogue& catalogue = *outcome.catalogue;
            const std::vector<std::size_t> order =
                catalogue.visible(inputs.kind, inputs.query, inputs.filter, inputs.sort);
            std::vector<ui::PosterItem> items;
            items.reserve(order.size());
            // Items are copied out in display order, since the catalogue stays shared and
            // read-only.
            for (const std::size_t i : order) items.push_back(catalogue.titles()[i]);
            // The rows are prepared against those the grid had at the start, which leaves the main
            // thread only the prepared result to put in.
            outcome.visible = ui::PosterListModel::prepare(std::move(items), std::move(inputs.shown));
            if (timed) ui::PerfLog::record("LibraryScreen.compute", ui::PerfLog::seconds(started));
            return outcome;
        };
        Outcome outcome = co_await base::runOffloaded(work, std::move(compute));
        // A page that went while the work ran, or a newer recompute, leaves the result unused.
        if (self) self->apply(std::move(outcome));
    });
}

void LibraryScreenModel::apply(Outcome outcome) {
    // This comes before the generation check on purpose: a superseded recompute may still have
    // prepared a catalogue for the current titles, and keeping it spares later recomputes the
    // work. A catalogue of an older revision is dropped.
    if (outcome.revision == m_catalogueRevision) {
        if (!m_catalogue) m_catalogue = outcome.catalogue;
        lastPrepared() = PreparedCatalogue{m_titles->sharedTitles(), outcome.revision, outcome.catalogue};
    }
    // A newer request is under way, so the page stays marked as recomputing and keeps its present
    // rows until that one arrives.
    if (outcome.generation != m_generation) return;
    const bool timed = ui::PerfLog::isEnabled();
    const auto started = ui::PerfLog::Clock::now();
    m_recomputing = false;
    // Has to be set before refreshContent(), which otherwise stays at Loading.
    m_hasResult = true;
    const int before = m_visible->count();
    m_visible->setPrepared(std::move(outcome.visible));
    if (m_visible->count() != before) Q_EMIT windowSubtitleChanged();
    // The repair reads the ids of the new rows, so it must follow setPrepared().
    applySelection(repairLibrarySelection(m_visible->ids(), {m_selection, m_isPreviewing}));
    refreshContent();
    // Sent even when the selection is unchanged, because the selected title's own data may differ
    // in the new rows.
    Q_EMIT previewChanged();
    if (timed) {
        // The main thread's share, then the whole wait from the change to the grid shown.
        ui::PerfLog::record("LibraryScreen.apply", ui::PerfLog::seconds(started));
        ui::PerfLog::record("LibraryScreen.recompute", ui::PerfLog::seconds(m_recomputeStarted));
    }
}

void LibraryScreenModel::applySelection(LibrarySelection next) {
    // The preview flag goes first. If the previewed "a" has left and "b" takes its place, the
    // preview is closed before the selection moves, so it never shows "b" in between.
    setPreviewing(next.isPreviewing);
    setSelectionText(next.selection.value_or(QString()));
}

// The tests run in order of precedence: rows win over everything after the first result, and a
// library failure counts only when there are no titles and the library has loaded. No titles
// before that load still means Loading.
void LibraryScreenModel::refreshContent() {
    Content next = Content::Loading;
    if (!m_hasResult) {
        // The first result is still being computed: the placeholders stay.
    } else if (m_visible->count() > 0) {
        next = Content::Grid;
    } else if (!m_titles->titles().empty()) {
        next = Content::NoMatches;
    } else if (m_titles->hasLoaded()) {
        next = m_titles->libraryFailure().isEmpty() ? Content::EmptyLibrary : Content::Unreadable;
    }
    if (next == m_content) return;
    m_content = next;
    Q_EMIT contentChanged();
    Q_EMIT emptyStateChanged();
}

QString LibraryScreenModel::windowTitle() const {
    return m_kind == ui::MediaKind::series ? ui::localized("TV Shows") : ui::localized("Movies");
}

QString LibraryScreenModel::windowSubtitle() const {
    const int count = m_visible->count();
    // Zero takes the plural form, "0 titles".
    return count == 1 ? ui::localized("1 title") : ui::localized("%1 titles").arg(count);
}

QString LibraryScreenModel::searchPrompt() const {
    return m_kind == ui::MediaKind::series ? ui::localized("Filter shows") : ui::localized("Filter movies");
}

QString LibraryScreenModel::filterSymbol() const {
    // The filled symbol marks an active status filter; a query alone does not change it.
    return m_filter == Filter::All ? QStringLiteral("line.3.horizontal.decrease.circle")
                                   : QStringLiteral("line.3.horizontal.decrease.circle.fill");
}

// The value is the rule enumerator's number, which by the casts in toRule() is also the page's own
// Filter number.
QList<LibraryChoiceValue> LibraryScreenModel::filterChoices() const {
    QList<LibraryChoiceValue> choices;
    for (const LibraryFilter filter : kAllLibraryFilters)
        choices.append({.value = static_cast<int>(filter), .title = libraryFilterTitle(filter)});
    return choices;
}

QList<LibraryChoiceValue> LibraryScreenModel::sortChoices() const {
    QList<LibraryChoiceValue> choices;
    for (const LibrarySort sort : kAllLibrarySorts)
        choices.append({.value = static_cast<int>(sort), .title = librarySortTitle(sort)});
    return choices;
}

ui::EmptyStateValue LibraryScreenModel::emptyState() const {
    const bool series = m_kind == ui::MediaKind::series;
    switch (m_content) {
        case Content::NoMatches:
            return {.title = ui::localized("No matches"),
                    .message = ui::localized("Nothing in your library fits these filters."),
                    .symbol = QStringLiteral("line.3.horizontal.decrease.circle"),
                    .tips = {ui::localized("Press %1 to search everything, including titles you haven't added yet.")
                                 .arg(keys::label(keys::commandPalette()))},
                    .actionTitle = ui::localized("Clear Filters")};
        case Content::EmptyLibrary:
            return {.title = series ? ui::localized("No shows yet") : ui::localized("No movies yet"),
                    .message = ui::localized("Add something and press Play. Pellora finds a release "
                                             "and starts streaming while it downloads."),
                    .symbol = series ? QStringLiteral("tv") : QStringLiteral("film"),
                    .tips = {ui::localized("Press %1 to search for a title.").arg(keys::label(keys::addToLibrary()))},
                    .actionTitle = ui::localized("Add to Library")};
        case Content::Unreadable:
            return unreadableLibraryState(m_titles->libraryFailure());
        // The grid and the placeholders need no texts, so they get the empty value.
        case Content::Grid:
        case Content::Loading:
            break;
    }
    return {};
}

// Null when the preview is closed, nothing is selected or the selected id has no row. The callers
// read the item at once and do not store the pointer, since the rows behind it can be replaced by
// the next result.
const ui::PosterItem* LibraryScreenModel::previewItem() const {
    if (!m_isPreviewing || !m_selection) return nullptr;
    return m_visible->item(*m_selection);
}

QString LibraryScreenModel::previewTitle() const {
    const ui::PosterItem* item = previewItem();
    return item ? item->title : QString();
}

QString LibraryScreenModel::previewLine() const {
    const ui::PosterItem* item = previewItem();
    return item ? previewFactsLine(item->subtitle, item->genres) : QString();
}

QVariant LibraryScreenModel::previewQuality() const {
    const ui::PosterItem* item = previewItem();
    return item ? ui::qualityValue(item->quality) : QVariant();
}

ui::ArtworkValue LibraryScreenModel::previewBackdrop() const {
    const ui::PosterItem* item = previewItem();
    return item ? ui::ArtworkValue::of(item->backdrop) : ui::ArtworkValue{};
}

QString LibraryScreenModel::previewAccessibleName() const {
    const ui::PosterItem* item = previewItem();
    return item ? ui::localized("Preview of %1").arg(item->title) : QString();
}

void LibraryScreenModel::open(const QString& id) {
    if (!id.isEmpty() && m_host.openTitle) m_host.openTitle(id);
}

void LibraryScreenModel::play(const QString& id) {
    // The id is looked up among the visible rows, so a title that the filters hide is not played.
    if (const ui::PosterItem* item = m_visible->item(id)) m_titles->play(*item);
}

void LibraryScreenModel::togglePreview() { setPreviewing(!m_isPreviewing); }

void LibraryScreenModel::closePreview() { setPreviewing(false); }

void LibraryScreenModel::playPreviewed() {
    if (const ui::PosterItem* item = previewItem()) m_titles->play(*item);
}

void LibraryScreenModel::openPreviewed() {
    if (const ui::PosterItem* item = previewItem()) open(item->id);
}

// Both fields are cleared before either signal, so a listener to queryChanged already reads the
// cleared filter. Going through the two setters would show a half-cleared state and start two
// recomputes instead of one.
void LibraryScreenModel::clearFilters() {
    const bool queryChanges = !m_query.isEmpty();
    const bool filterChanges = m_filter != Filter::All;
    if (!queryChanges && !filterChanges) return;
    m_query.clear();
    m_filter = Filter::All;
    if (queryChanges) Q_EMIT queryChanged();
    if (filterChanges) Q_EMIT filterChanged();
    recompute();
}

void LibraryScreenModel::addToLibrary() {
    if (m_host.addTitle) m_host.addTitle();
}

void LibraryScreenModel::prepareAhead() {
    // Passes an empty list, so the host is told to prepare without any particular title being
    // named.
    if (m_host.prepareAhead) m_host.prepareAhead({});
}

}  // namespace pellora::app
