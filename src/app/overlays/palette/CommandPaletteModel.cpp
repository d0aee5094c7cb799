/*
 * Turns typed text into ranked rows and carries out the one chosen. Each query change resets the
 * highlight, ranks the current index at once and starts a catalogue search; when that search
 * answers, its hits go into a rebuilt index and the same query is ranked again. The rows depend on
 * the index, the query and the highlight, and the index has to be rebuilt before the results
 * whenever titles or hits change.
 */
#include "app/overlays/palette/CommandPaletteModel.hpp"

#include <utility>

#include "app/model/CatalogueServices.hpp"
#include "base/async/Cancellation.hpp"
#include "ui/Localized.hpp"
#include "ui/TextConversion.hpp"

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
        // After the id, the cells follow the order of the role names given in the constructor. The
        // last is true for one position at most: a highlight of 2 marks the third row.
        rows.push_back(
            {entry.id, entry.title, entry.subtitle, entry.systemImage, entry.tag, static_cast<int>(i) == highlighted});
    }
    applyRows(ids, std::move(rows));
}

CommandPaletteModel::CommandPaletteModel(std::shared_ptr<PaletteWindow> window, std::shared_ptr<LibraryTitles> titles,
                                         std::shared_ptr<CatalogueServices> catalogue,
                                         std::shared_ptr<ui::Scheduler> scheduler, ScreenHost host, QObject* parent)
    : QObject(parent),
      m_window(std::move(window)),
      m_titles(std::move(titles)),
      m_catalogue(std::move(catalogue)),
      m_scheduler(std::move(scheduler)),
      m_host(std::move(host)),
      m_resultsModel(new PaletteResultListModel(this)),
      m_search(this) {
    // The visibility change is announced before the reset, so listeners already know the palette
    // is shown when focusField arrives.
    connect(m_window.get(), &PaletteWindow::shownChanged, this, [this] {
        Q_EMIT shownChanged();
        if (m_window->isShown()) paletteDidOpen();
    });
    startSearch();
}

CommandPaletteModel::~CommandPaletteModel() = default;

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

// setQuery returns early when the field is already empty, so the highlight, index and rows are
// refreshed here regardless. Rebuilding also picks up library titles that changed since the last
// showing.
void CommandPaletteModel::paletteDidOpen() {
    setQuery(QString());
    setHighlighted(0);
    rebuildIndex();
    updateResults();
    Q_EMIT focusField();
}

void CommandPaletteModel::rebuildIndex() {
    m_index.emplace(paletteIndex(paletteEntries(m_titles->titles(), m_catalogueHits)));
}

void CommandPaletteModel::updateResults() {
    // No index exists until the first catalogue run or the first showing has built one.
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
    m_search.restart([this, query = m_query] { return searchCatalogue(query); });
}

// The model can go while this coroutine waits, so `self` is tested before members are touched
// again. The query comes by value because the field can change meanwhile.
asio::awaitable<void> CommandPaletteModel::searchCatalogue(QString query) {
    const QPointer<CommandPaletteModel> self(this);
    const QString text = trimmed(query);
    const auto clearHits = [this] {
        m_catalogueHits.clear();
        rebuildIndex();
        updateResults();
    };
    const auto catalogue = m_catalogue;
    // The length is taken after trimming, so " a " counts as 1 and sends nothing. Each of these
    // cases also drops the earlier hits, which would otherwise stay in the index.
    if (!shown() || text.size() < 2 || !catalogue || !catalogue->hasMetadataKey()) {
        clearHits();
        co_return;
    }
    try {
        co_await m_scheduler->sleep(kSearchPause);
    } catch (...) {
        co_return;  // a newer query took over, or the palette went
    }
    if (!self) co_return;
    std::vector<BrowseHit> hits;
    try {
        hits = co_await catalogue->browseSearch(ui::utf8(text));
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
    // The highlight can be 0 while the list is empty, so it has to be checked against the rows.
    if (m_highlighted >= 0 && m_highlighted < static_cast<int>(m_results.size()))
        execute(m_results[static_cast<std::size_t>(m_highlighted)]);
    return true;
}

void CommandPaletteModel::execute(int row) {
    if (row < 0 || row >= static_cast<int>(m_results.size())) return;
    execute(m_results[static_cast<std::size_t>(row)]);
}

void CommandPaletteModel::close() { m_window->hide(); }

void CommandPaletteModel::execute(const PaletteEntry& entry) {
    // The entry is copied out first: closing may reach code that changes the results.
    const PaletteTarget target = entry.target;
    close();
    const auto openTitle = [this](const QString& id) { m_window->openTitle(id); };
    using Command = PaletteTarget::Command;
    if (const auto* title = std::get_if<PaletteTarget::Title>(&target.value)) {
        openTitle(title->id);
    } else if (const auto* external = std::get_if<PaletteTarget::External>(&target.value)) {
        openTitle(external->id);
    } else if (const auto* item = std::get_if<SidebarItem>(&target.value)) {
        // Host callbacks are optional, so each is tested before the call; here an unset one leaves
        // only the closing of the palette.
        if (m_host.selectTab) m_host.selectTab(*item);
    } else if (const auto* person = std::get_if<core::PersonSummary>(&target.value)) {
        presentPerson(*person);
    } else {
        // The four other alternatives are handled above, so only a Command can be left. A new
        // alternative in the variant needs its own branch, or std::get throws here.
        switch (std::get<Command>(target.value)) {
            case Command::toggleSidebar:
                m_window->toggleSidebar();
                break;
            case Command::addTitle:
                if (m_host.addTitle) m_host.addTitle();
                break;
            case Command::settings:
                if (m_host.openSettings) m_host.openSettings(QString());
                break;
            case Command::welcome:
                if (m_host.requestWelcome) m_host.requestWelcome();
                break;
            case Command::gallery:
                if (m_host.openGallery) m_host.openGallery();
                break;
        }
    }
}

void CommandPaletteModel::presentPerson(const core::PersonSummary& person) {
    if (m_host.presentPerson) m_host.presentPerson(person);
    Q_EMIT personRequested(person.id, ui::qtext(person.name));
}

}  // namespace pellora::app
