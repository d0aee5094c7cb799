#include "app/overlays/palette/CommandPaletteModel.hpp"

#include "app/model/CatalogueServices.hpp"
#include "base/async/Cancellation.hpp"
#include "ui/Localized.hpp"

namespace pellora::app {

namespace {

QString trimmed(const QString& text) { return text.trimmed(); }

}  // namespace

PaletteResultListModel::PaletteResultListModel(QObject* parent)
    : ui::KeyedListModel({"title", "subtitle", "systemImage", "tag", "highlighted"}, parent) {}

void PaletteResultListModel::setRows(const std::vector<PaletteEntry>& entries, int highlighted) {
    std::vector<QString> ids;
    std::vector<Row> rows;
    ids.reserve(entries.size());
    rows.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto& entry = entries[i];
        ids.push_back(entry.id);
        rows.push_back(
            {entry.id, entry.title, entry.subtitle, entry.systemImage, entry.tag, static_cast<int>(i) == highlighted});
    }
    applyRows(ids, std::move(rows));
}

CommandPaletteModel::CommandPaletteModel(QObject* parent)
    : QObject(parent), m_resultsModel(new PaletteResultListModel(this)), m_search(this) {}

CommandPaletteModel::~CommandPaletteModel() {
    for (const auto& connection : m_connections) QObject::disconnect(connection);
}

void CommandPaletteModel::setModel(AppModel* model) {
    if (m_model == model) return;
    for (const auto& connection : m_connections) QObject::disconnect(connection);
    m_connections.clear();
    m_model = model;
    if (m_model) {
        m_connections.push_back(QObject::connect(m_model, &AppModel::isPaletteShownChanged, this, [this] {
            Q_EMIT shownChanged();
            if (m_model->isPaletteShown()) paletteDidOpen();
        }));
    }
    Q_EMIT modelChanged();
    Q_EMIT shownChanged();
    startSearch();
}

void CommandPaletteModel::setQuery(const QString& query) {
    if (m_query == query) return;
    m_query = query;
    Q_EMIT queryChanged();
    setHighlighted(0);
    updateResults();
    startSearch();
}

QString CommandPaletteModel::noMatchesText() const {
    return ui::localized("No matches for \u201C%1\u201D").arg(m_query);
}

void CommandPaletteModel::paletteDidOpen() {
    setQuery(QString());
    setHighlighted(0);
    rebuildIndex();
    updateResults();
    Q_EMIT focusField();
}

void CommandPaletteModel::rebuildIndex() {
    static const std::vector<ui::PosterItem> none;
    m_index.emplace(paletteIndex(paletteEntries(m_model ? m_model->titles() : none, m_catalogueHits)));
}

void CommandPaletteModel::updateResults() {
    if (!m_index) return;
    m_results = paletteResults(*m_index, m_query);
    refreshRows();
}

void CommandPaletteModel::refreshRows() { m_resultsModel->setRows(m_results, m_highlighted); }

void CommandPaletteModel::setHighlighted(int highlighted) {
    if (m_highlighted == highlighted) return;
    m_highlighted = highlighted;
    Q_EMIT highlightedChanged();
    refreshRows();
}

void CommandPaletteModel::startSearch() {
    if (!m_model) return;
    m_search.restart([this, query = m_query] { return searchCatalogue(query); });
}

asio::awaitable<void> CommandPaletteModel::searchCatalogue(QString query) {
    const QPointer<CommandPaletteModel> self(this);
    const QString text = trimmed(query);
    const auto catalogueNow = [this]() -> std::shared_ptr<CatalogueServices> {
        if (!m_model || !m_model->services()) return nullptr;
        return m_model->services()->catalogue();
    };
    const auto clearHits = [this] {
        m_catalogueHits.clear();
        rebuildIndex();
        updateResults();
    };
    const auto catalogue = catalogueNow();
    if (!shown() || text.size() < 2 || !catalogue || !catalogue->hasMetadataKey()) {
        clearHits();
        co_return;
    }
    try {
        co_await m_model->scheduler().sleep(kSearchPause);
    } catch (...) {
        co_return;  // a newer query took over, or the palette went
    }
    if (!self) co_return;
    const auto current = catalogueNow();
    if (!current) {
        clearHits();
        co_return;
    }
    std::vector<BrowseHit> hits;
    try {
        hits = co_await current->browseSearch(text.toStdString());
    } catch (...) {
        hits.clear();  // the palette offers what commands and the library match; nothing is said
    }
    if (!self) co_return;
    m_catalogueHits = std::move(hits);
    rebuildIndex();
    updateResults();
}

bool CommandPaletteModel::moveHighlight(int delta) {
    setHighlighted(movedHighlight(m_highlighted, delta, static_cast<int>(m_results.size())));
    return true;
}

bool CommandPaletteModel::executeHighlighted() {
    if (m_highlighted >= 0 && m_highlighted < static_cast<int>(m_results.size()))
        execute(m_results[static_cast<std::size_t>(m_highlighted)]);
    return true;
}

void CommandPaletteModel::execute(int row) {
    if (row < 0 || row >= static_cast<int>(m_results.size())) return;
    execute(m_results[static_cast<std::size_t>(row)]);
}

void CommandPaletteModel::close() {
    if (m_model && m_model->isPaletteShown()) m_model->setPaletteShown(false);
}

void CommandPaletteModel::execute(const PaletteEntry& entry) {
    // The entry is copied out first: closing may reach code that changes the results.
    const PaletteTarget target = entry.target;
    close();
    if (!m_model) return;
    const auto openTitle = [this](const QString& id) {
        const auto selection = m_model->selection();
        if (!selection || *selection == SidebarItem::home) {
            m_model->setPath({id});
        } else {
            QStringList path = m_model->path();
            path << id;
            m_model->setPath(std::move(path));
        }
    };
    using Command = PaletteTarget::Command;
    if (const auto* title = std::get_if<PaletteTarget::Title>(&target.value)) {
        openTitle(title->id);
    } else if (const auto* external = std::get_if<PaletteTarget::External>(&target.value)) {
        openTitle(external->id);
    } else if (const auto* item = std::get_if<SidebarItem>(&target.value)) {
        m_model->selectTab(*item);
    } else if (const auto* person = std::get_if<core::PersonSummary>(&target.value)) {
        presentPerson(*person);
    } else {
        switch (std::get<Command>(target.value)) {
            case Command::toggleSidebar:
                m_model->toggleSidebar();
                break;
            case Command::addTitle:
                m_model->setAddSheetShown(true);
                break;
            case Command::settings:
                Q_EMIT settingsRequested();
                break;
            case Command::welcome:
                Q_EMIT welcomeRequested();
                break;
            case Command::gallery:
                Q_EMIT galleryRequested();
                break;
        }
    }
}

void CommandPaletteModel::presentPerson(const core::PersonSummary& person) {
    if (m_model) m_model->presentPerson(person);
    Q_EMIT personRequested(person.id, QString::fromStdString(person.name));
}

}  // namespace pellora::app
