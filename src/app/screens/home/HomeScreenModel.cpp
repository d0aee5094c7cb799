#include "app/screens/home/HomeScreenModel.hpp"

#include "app/model/CommandKeys.hpp"
#include "ui/Localized.hpp"
#include "ui/NotifyingSetter.hpp"
#include "ui/diagnostics/PerfLog.hpp"
#include "ui/models/PosterListModel.hpp"

namespace pellora::app {

HomeContent homeContent(const std::vector<ui::ShelfModel>& shelves, bool didLoad) {
    HomeContent content;
    for (const ui::ShelfModel& shelf : shelves) {
        if (shelf.id == u"continue") {
            if (!shelf.items.empty()) content.hero = shelf.items.front();
            break;
        }
    }
    if (!didLoad) return content;
    for (const ui::ShelfModel& shelf : shelves)
        if (!shelf.items.empty()) content.shelves.push_back(shelf);
    content.kind = content.shelves.empty() ? HomeContentKind::empty : HomeContentKind::shelves;
    return content;
}

HomeScreenModel::HomeScreenModel(QObject* parent)
    : QObject(parent), m_shelves(new ui::ShelfListModel(this)), m_load(this) {}

void HomeScreenModel::setModel(AppModel* model) {
    if (m_model == model) return;
    for (const auto& connection : m_connections) disconnect(connection);
    m_connections.clear();
    m_load.cancel();
    m_model = model;
    if (m_model) {
        m_connections.push_back(connect(m_model, &AppModel::homeShelvesChanged, this, &HomeScreenModel::refresh));
        m_connections.push_back(
            connect(m_model, &AppModel::didLoadHomeShelvesChanged, this, &HomeScreenModel::refresh));
        m_connections.push_back(connect(m_model, &AppModel::titlesRevisionChanged, this, &HomeScreenModel::runLoad));
        m_connections.push_back(connect(m_model, &AppModel::hasLoadedChanged, this, &HomeScreenModel::runLoad));
        m_connections.push_back(connect(m_model, &AppModel::libraryFailureChanged, this, [this] {
            refresh();
            Q_EMIT emptyStateChanged();
        }));
    }
    Q_EMIT modelChanged();
    refresh();
    runLoad();
}

void HomeScreenModel::setActive(bool active) {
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
    if (!m_active || !m_model || !m_model->hasLoaded()) return;
    QPointer<AppModel> model = m_model;
    m_load.run(QVariant::fromValue(m_model->titlesRevision()), [model]() -> asio::awaitable<void> {
        const auto started = ui::PerfLog::Clock::now();
        if (!model) co_return;
        co_await model->loadHomeShelves();
        ui::PerfLog::record("HomeScreen.load", ui::PerfLog::seconds(started));
    });
}

void HomeScreenModel::refresh() {
    HomeContent next = m_model ? homeContent(m_model->homeShelves(), m_model->didLoadHomeShelves()) : HomeContent{};
    m_shelves->setShelves(next.shelves);
    QPointer<AppModel> weak = m_model;
    for (const ui::ShelfModel& shelf : next.shelves) {
        if (ui::ShelfViewModel* view = m_shelves->shelf(shelf.id)) {
            if (view->items()->hasActions()) continue;
            view->items()->setActions([weak](const ui::PosterItem& item) {
                return weak ? weak->posterContextActions(item) : std::vector<ui::PosterAction>{};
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
    if (content == Content::Empty && m_model && !m_model->libraryFailure().isEmpty()) content = Content::Unreadable;
    if (content != m_content) {
        m_content = content;
        Q_EMIT contentChanged();
        Q_EMIT emptyStateChanged();
    }
}

QString HomeScreenModel::heroEyebrow() const { return ui::localized("Continue Watching"); }

QStringList HomeScreenModel::heroMetadata() const {
    if (!m_hero || m_hero->subtitle.isEmpty()) return {};
    return {m_hero->subtitle};
}

QVariant HomeScreenModel::heroQuality() const { return m_hero ? ui::qualityValue(m_hero->quality) : QVariant(); }

QVariant HomeScreenModel::heroBackdrop() const {
    return m_hero ? QVariant(ui::artworkValue(m_hero->backdrop)) : QVariant();
}

ui::EmptyStateValue HomeScreenModel::emptyState() const {
    if (m_content == Content::Unreadable) {
        return {.title = ui::localized("Couldn't open your library"),
                .message = m_model ? m_model->libraryFailure() : QString(),
                .symbol = QStringLiteral("exclamationmark.triangle")};
    }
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
    if (m_model && m_hero) m_model->playItem(*m_hero);
}

void HomeScreenModel::details() {
    if (m_model && m_hero) m_model->openTitle(m_hero->id);
}

void HomeScreenModel::open(const QString& id) {
    if (m_model && !id.isEmpty()) m_model->openTitle(id);
}

void HomeScreenModel::seeAll() {
    if (m_model) m_model->selectTab(SidebarItem::movies);
}

void HomeScreenModel::addToLibrary() {
    if (m_model) m_model->setAddSheetShown(true);
}

}  // namespace pellora::app
