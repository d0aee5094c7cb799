/*
 * Derives what the home page shows from the library's shelves and keeps it current through
 * signals. A change of the titles' revision or loaded flag starts the source's load, while a
 * change of the shelves or their loaded flag rebuilds the page state from a plain value computed
 * by homeContent. The load returns nothing to this class: its effect is seen when the source
 * signals. User actions leave through the titles object or through host callbacks that may be
 * unset.
 */
#include "app/screens/home/HomeScreenModel.hpp"

#include <algorithm>
#include <utility>

#include "app/model/CommandKeys.hpp"
#include "app/model/UnreadableLibrary.hpp"
#include "ui/Localized.hpp"
#include "ui/NotifyingSetter.hpp"
#include "ui/diagnostics/PerfLog.hpp"
#include "ui/models/PosterListModel.hpp"

namespace pellora::app {

// Kinds form the outer loop, so the result has at most one id per kind. If the first shelf holds
// just series and the second starts with a movie, the movie is still found in the second; a kind
// that no shelf holds adds nothing.
std::vector<QString> firstOfEachKind(const std::vector<ui::ShelfModel>& shelves) {
    std::vector<QString> ids;
    for (const ui::MediaKind kind : ui::kAllMediaKinds) {
        for (const ui::ShelfModel& shelf : shelves) {
            const auto found = std::find_if(shelf.items.begin(), shelf.items.end(),
                                            [kind](const ui::PosterItem& item) { return item.kind == kind; });
            if (found == shelf.items.end()) continue;
            ids.push_back(found->id);
            break;
        }
    }
    return ids;
}

HomeContent homeContent(const std::vector<ui::ShelfModel>& shelves, bool didLoad) {
    HomeContent content;
    for (const ui::ShelfModel& shelf : shelves) {
        // The search ends at the first shelf with this id even when it is empty, which leaves the
        // hero unset.
        if (shelf.id == u"continue") {
            if (!shelf.items.empty()) content.hero = shelf.items.front();
            break;
        }
    }
    // The hero is already chosen here, so a filled "continue" shelf can give a hero while the kind
    // is still loading.
    if (!didLoad) return content;
    for (const ui::ShelfModel& shelf : shelves)
        if (!shelf.items.empty()) content.shelves.push_back(shelf);
    content.kind = content.shelves.empty() ? HomeContentKind::empty : HomeContentKind::shelves;
    return content;
}

HomeScreenModel::HomeScreenModel(std::shared_ptr<LibraryTitles> titles, std::shared_ptr<HomeShelves> source,
                                 ScreenHost host, QObject* parent)
    : QObject(parent),
      m_titles(std::move(titles)),
      m_source(std::move(source)),
      m_host(std::move(host)),
      m_shelves(new ui::ShelfListModel(this)),
      m_load(this) {
    connect(m_source.get(), &HomeShelves::shelvesChanged, this, &HomeScreenModel::refresh);
    connect(m_source.get(), &HomeShelves::didLoadChanged, this, &HomeScreenModel::refresh);
    // Both signals lead to the same guarded method, so it does not matter whether the revision or
    // the loaded flag changes first.
    connect(m_titles.get(), &LibraryTitles::titlesRevisionChanged, this, &HomeScreenModel::runLoad);
    connect(m_titles.get(), &LibraryTitles::hasLoadedChanged, this, &HomeScreenModel::runLoad);
    // The failure's text can change while the content stays Unreadable. refresh() then emits
    // nothing for it, so the signal is sent here in any case.
    connect(m_titles.get(), &LibraryTitles::libraryFailureChanged, this, [this] {
        refresh();
        Q_EMIT emptyStateChanged();
    });
    refresh();
}

void HomeScreenModel::setActive(bool active) {
    // Becoming active runs the load again, which picks up title changes that runLoad() ignored
    // while the page was off screen.
    if (!ui::setNotifying(this, m_active, active, &HomeScreenModel::activeChanged)) return;
    if (m_active) {
        runLoad();
    } else {
        m_load.cancel();
    }
}

// Before the model has read the library (the services may still be seeding it), a load would
// answer with an empty library and show the empty state for a moment: the placeholders stay until
// the model's own first load.
void HomeScreenModel::runLoad() {
    if (!m_active || !m_titles->hasLoaded()) return;
    // The work captures the source by its own shared pointer and not the page, so it touches no
    // page member. The time is recorded only when load() finishes without throwing.
    m_load.run(QVariant::fromValue(m_titles->titlesRevision()), [source = m_source]() -> asio::awaitable<void> {
        const auto started = ui::PerfLog::Clock::now();
        co_await source->load();
        ui::PerfLog::record("HomeScreen.load", ui::PerfLog::seconds(started));
    });
}

void HomeScreenModel::refresh() {
    HomeContent next = homeContent(m_source->shelves(), m_source->didLoad());
    // The shelves must be set before the loop below, which looks up each shelf's view by its id.
    m_shelves->setShelves(next.shelves);
    // The action callbacks stay in the item models, so they hold the titles weakly: they do not
    // prolong the titles' life, and they give an empty action list once the titles are gone.
    std::weak_ptr<LibraryTitles> weak = m_titles;
    for (const ui::ShelfModel& shelf : next.shelves) {
        if (ui::ShelfViewModel* view = m_shelves->shelf(shelf.id)) {
            // refresh() runs on many signals; a view that already has its callback keeps it.
            if (view->items()->hasActions()) continue;
            view->items()->setActions([weak](const ui::PosterItem& item) {
                const auto titles = weak.lock();
                return titles ? titles->posterActions(item) : std::vector<ui::PosterAction>{};
            });
        }
    }
    if (next.hero != m_hero) {
        m_hero = std::move(next.hero);
        Q_EMIT heroChanged();
    }
    Content content = next.kind == HomeContentKind::shelves ? Content::Shelves
                      : next.kind == HomeContentKind::empty ? Content::Empty
                                                            : Content::Loading;
    // A failure replaces just the empty content. Shelves that have titles stay on screen even when
    // the library reports a failure.
    if (content == Content::Empty && !m_titles->libraryFailure().isEmpty()) content = Content::Unreadable;
    if (content != m_content) {
        m_content = content;
        Q_EMIT contentChanged();
        Q_EMIT emptyStateChanged();
    }
}

QString HomeScreenModel::heroEyebrow() const { return ui::localized("Continue Watching"); }

QStringList HomeScreenModel::heroMetadata() const {
    // An empty subtitle gives an empty list rather than a list with one blank entry.
    if (!m_hero || m_hero->subtitle.isEmpty()) return {};
    return {m_hero->subtitle};
}

QVariant HomeScreenModel::heroQuality() const { return m_hero ? ui::qualityValue(m_hero->quality) : QVariant(); }

ui::ArtworkValue HomeScreenModel::heroBackdrop() const {
    return m_hero ? ui::ArtworkValue::of(m_hero->backdrop) : ui::ArtworkValue{};
}

ui::EmptyStateValue HomeScreenModel::emptyState() const {
    // The other content values share the texts below, so this getter also returns them while the
    // page is loading or shows shelves.
    if (m_content == Content::Unreadable) return unreadableLibraryState(m_titles->libraryFailure());
    return {.title = ui::localized("Your library is empty"),
            .message = ui::localized("Add a movie or show, then press Play. Pellora finds a release "
                                     "and streams it while it downloads."),
            .symbol = QStringLiteral("play.rectangle.on.rectangle"),
            .tips = {ui::localized("Press %1 to search for a title.").arg(keys::label(keys::addToLibrary())),
                     ui::localized("Add a TMDB key and an indexer in Settings first (%1).")
                         .arg(keys::label(keys::settings()))},
            .actionTitle = ui::localized("Add to Library")};
}

void HomeScreenModel::resume() {
    if (m_hero) m_titles->play(*m_hero);
}

void HomeScreenModel::details() {
    if (m_hero && m_host.openTitle) m_host.openTitle(m_hero->id);
}

void HomeScreenModel::open(const QString& id) {
    if (!id.isEmpty() && m_host.openTitle) m_host.openTitle(id);
}

void HomeScreenModel::seeAll() {
    if (m_host.selectTab) m_host.selectTab(SidebarItem::movies);
}

void HomeScreenModel::addToLibrary() {
    if (m_host.addTitle) m_host.addTitle();
}

void HomeScreenModel::prepareAhead() {
    // The source's shelves can be passed unfiltered, since an empty shelf yields no id.
    if (m_host.prepareAhead) m_host.prepareAhead(firstOfEachKind(m_source->shelves()));
}

}  // namespace pellora::app
