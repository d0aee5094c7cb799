/*
 * Runs the sheet that searches the catalogue for a title and adds it to the library. A change of
 * text restarts one debounced search, whose results, selection or failure sentence reach the
 * model's fields through setters. Each of these setters calls refresh(), which derives the result
 * rows and the sheet's state from the fields by the free functions at the top. An addition runs as
 * a task of its own, can outlast the sheet, and once finished touches it only if it still exists.
 */
#include "app/overlays/addtitle/AddTitleSheetModel.hpp"

#include <algorithm>

#include <QPointer>
#include <QUrl>

#include <asio/strand.hpp>

#include "app/catalogue/CatalogueRules.hpp"
#include "app/display/FailureText.hpp"
#include "app/display/TitleArtwork.hpp"
#include "app/model/LibraryAddition.hpp"
#include "base/async/Cancellation.hpp"
#include "base/async/Task.hpp"
#include "base/text/Text.hpp"
#include "core/decisions/QualityProfilePresets.hpp"
#include "ui/Localized.hpp"
#include "ui/MainExecutor.hpp"
#include "ui/NotifyingSetter.hpp"
#include "ui/TextConversion.hpp"
#include "ui/models/PosterListModel.hpp"

namespace pellora::app {

namespace {

const std::vector<core::QualityProfileConfig>& presets() { return core::QualityProfilePresets::all(); }

// Matches by name alone. An unknown name gives index 1, so the list must hold at least two presets
// for preset() to stay in range.
int presetIndexOf(const core::QualityProfileConfig& preset) {
    const auto& all = presets();
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (all[i].name == preset.name) return static_cast<int>(i);
    }
    return 1;
}

QString trimmedQuery(const QString& query) {
    const std::string utf8 = ui::utf8(query);
    return ui::qtext(std::string(base::trimSpacesAndTabs(utf8)));
}

// The seed comes from the title, so a title keeps the same generated art from one search to the
// next. That art is also handed over with a poster's address.
ui::Artwork rowArtwork(const CatalogueResult& result) {
    const ui::PlaceholderArt art{static_cast<double>(placeholderArtSeed(result.title, 7)) / 997.0,
                                 result.kind == core::TitleKind::movie ? QStringLiteral("film") : QStringLiteral("tv"),
                                 0};
    if (result.posterURL) return ui::Artwork::remote(QUrl(ui::qtext(result.posterURL->toString())), art);
    return ui::Artwork::generated(art);
}

QString trailingName(AddRowTrailing trailing) {
    switch (trailing) {
        case AddRowTrailing::inLibrary:
            return QStringLiteral("inLibrary");
        case AddRowTrailing::adding:
            return QStringLiteral("adding");
        case AddRowTrailing::add:
            return QStringLiteral("add");
    }
    // Reached only by a value outside the enumeration; with no default case above, the compiler
    // can warn when an enumerator is added and not handled.
    return QStringLiteral("add");
}

}  // namespace

// --- Rules ----------------------------------------------------------------------------------------

AddSheetContent addSheetContent(bool hasKey, const std::optional<QString>& message, const QString& query,
                                bool hasResults, bool isSearching) {
    using State = AddSheetContent::State;
    // The order of the checks decides what wins. A missing key hides everything else, and a
    // message hides results left from an earlier search, since a failed search does not clear
    // them.
    if (!hasKey) {
        return {
            State::noKey, ui::localized("Add a TMDB key first"),
            ui::localized("Pellora looks titles up on TMDB. An account at themoviedb.org is free; put its API key in "
                          "Settings."),
            QStringLiteral("key"), ui::localized("Open Settings")};
    }
    if (message)
        return {
            State::failed, ui::localized("Search didn't work"), *message, QStringLiteral("wifi.exclamationmark"), {}};
    if (trimmedQuery(query).isEmpty()) {
        return {State::prompt,
                ui::localized("Find something to watch"),
                ui::localized("Type a title. Add it, then press Play: Pellora finds a release and starts streaming."),
                QStringLiteral("plus.rectangle.on.rectangle"),
                {}};
    }
    // A running search counts as results even while the list is empty, so the "No results" text
    // does not show during the request.
    if (hasResults || isSearching) return {State::results, {}, {}, {}, {}};
    return {State::noResults,
            ui::localized("No results for \u201C%1\u201D").arg(query),
            ui::localized("Check the spelling, or try fewer words."),
            QStringLiteral("magnifyingglass"),
            {}};
}

AddRowTrailing addRowTrailing(const CatalogueResult& result, const std::optional<QString>& adding) {
    if (result.existing) return AddRowTrailing::inLibrary;
    if (adding && *adding == ui::qtext(result.id())) return AddRowTrailing::adding;
    return AddRowTrailing::add;
}

// Moves by offset and stops at the ends instead of wrapping. With no selection, or one whose id is
// not in the list, it starts just outside: of 5 results, +1 goes from -1 to row 0, and -1 goes
// from 5 to row 4. From row 4, +1 gives 5, clamped back to 4. An empty list leaves the selection
// as it was.
std::optional<QString> movedSelection(const std::vector<CatalogueResult>& results,
                                      const std::optional<QString>& selection, int offset) {
    if (results.empty()) return selection;
    const auto count = static_cast<int>(results.size());
    int current = offset > 0 ? -1 : count;
    if (selection) {
        for (int i = 0; i < count; ++i) {
            if (ui::qtext(results[static_cast<std::size_t>(i)].id()) == *selection) current = i;
        }
    }
    const int target = std::clamp(current + offset, 0, count - 1);
    return ui::qtext(results[static_cast<std::size_t>(target)].id());
}

// --- Rows -----------------------------------------------------------------------------------------

AddTitleResultListModel::AddTitleResultListModel(QObject* parent)
    : ui::KeyedListModel(
          {"title", "yearText", "kindText", "overview", "artwork", "trailing", "selected", "addLabel", "spokenName"},
          parent) {}

void AddTitleResultListModel::setRows(const std::vector<CatalogueResult>& results,
                                      const std::optional<QString>& selection, const std::optional<QString>& adding) {
    std::vector<QString> ids;
    std::vector<Row> rows;
    for (const CatalogueResult& result : results) {
        const QString id = ui::qtext(result.id());
        const QString title = ui::qtext(result.title);
        const QString year = result.year ? QString::number(*result.year) : QString();
        const QString kind = result.kind == core::TitleKind::series ? ui::localized("Series") : ui::localized("Movie");
        ids.push_back(id);
        // The values after the id must keep the order of the role names given to the constructor,
        // or a role would show another one's value.
        rows.push_back({id, title, year, kind, ui::qtext(result.overview), ui::artworkValue(rowArtwork(result)),
                        trailingName(addRowTrailing(result, adding)), selection && *selection == id,
                        ui::localized("Add %1").arg(title),
                        year.isEmpty() ? ui::localized("%1, %2").arg(title, kind)
                                       : ui::localized("%1, %2, %3").arg(title, year, kind)});
    }
    applyRows(ids, std::move(rows));
}

// --- The sheet ------------------------------------------------------------------------------------

AddTitleSheetModel::AddTitleSheetModel(std::shared_ptr<CatalogueServices> catalogue,
                                       std::shared_ptr<ui::Scheduler> scheduler, ScreenHost host, QObject* parent)
    : QObject(parent),
      m_catalogue(std::move(catalogue)),
      m_scheduler(std::move(scheduler)),
      m_host(std::move(host)),
      m_searchTask(this),
      m_resultsModel(new AddTitleResultListModel(this)) {
    // A sheet without a catalogue still works: hasKey() is then false, so refresh() settles on the
    // state that asks for a key.
    if (m_catalogue) {
        m_presetIndex = presetIndexOf(m_catalogue->defaultQualityPreset());
        m_keyObserver =
            QObject::connect(m_catalogue.get(), &CatalogueServices::hasMetadataKeyChanged, this, [this] { refresh(); });
    }
    refresh();
}

// The flag is shared with a search that may still be suspended; it reads the flag after each wait
// and leaves without touching the destroyed sheet.
AddTitleSheetModel::~AddTitleSheetModel() {
    *m_alive = false;
    // Left alone, the connection would last until the QObject base is destroyed, after the members
    // refresh() uses have gone.
    QObject::disconnect(m_keyObserver);
}

bool AddTitleSheetModel::hasKey() const { return m_catalogue && m_catalogue->hasMetadataKey(); }

void AddTitleSheetModel::setQuery(const QString& query) {
    if (!ui::setNotifying(this, m_query, query, &AddTitleSheetModel::queryChanged)) return;
    // The state follows the new text at once, before the search has waited out its debounce.
    refresh();
    startSearch();
}

QStringList AddTitleSheetModel::presetNames() const {
    QStringList names;
    for (const auto& preset : presets()) names.push_back(ui::qtext(preset.name));
    return names;
}

QString AddTitleSheetModel::presetLabel() const {
    return ui::localized("Quality: %1").arg(presetNames().value(m_presetIndex));
}

void AddTitleSheetModel::setPresetIndex(int index) {
    // An index out of range moves to the nearest end, which keeps the unchecked access in preset()
    // valid.
    index = std::clamp(index, 0, static_cast<int>(presets().size()) - 1);
    if (m_presetIndex == index) return;
    m_presetIndex = index;
    Q_EMIT presetIndexChanged();
}

const core::QualityProfileConfig& AddTitleSheetModel::preset() const {
    return presets()[static_cast<std::size_t>(m_presetIndex)];
}

QString AddTitleSheetModel::presetDescription() const { return ui::qtext(app::presetDescription(preset())); }

// Searches for whatever text is already there; with none, search() just clears the results.
void AddTitleSheetModel::appear() { startSearch(); }

// Stops the search only. An addition under way is not part of m_searchTask and goes on.
void AddTitleSheetModel::disappear() { m_searchTask.cancel(); }

void AddTitleSheetModel::startSearch() {
    // The text is copied when the search starts, so the coroutine keeps its own query while
    // m_query changes.
    m_searchTask.restart([this, query = m_query] { return search(query); });
}

// Clears the old message first, then handles blank text or a missing key without any wait.
// Otherwise it sleeps for the debounce, asks the catalogue, and ends in new results, a message, or
// nothing when cancelled.
asio::awaitable<void> AddTitleSheetModel::search(QString query) {
    const QString trimmed = trimmedQuery(query);
    setMessage(std::nullopt);
    if (trimmed.isEmpty() || !hasKey()) {
        setResults({});
        co_return;
    }
    // A copy of the shared pointer, kept in the coroutine's frame so the flag can be read after
    // the sheet has gone.
    const auto alive = m_alive;
    try {
        co_await m_scheduler->sleep(kDebounce);
    } catch (...) {
        co_return;  // a newer text took over
    }
    if (!*alive) co_return;
    setSearching(true);
    // Keeps the catalogue alive through the request even if the sheet lets go of it meanwhile.
    const auto catalogue = m_catalogue;
    std::exception_ptr failure;
    std::vector<CatalogueResult> found;
    try {
        found = co_await catalogue->catalogueSearch(ui::utf8(trimmed));
    } catch (...) {
        // Kept rather than handled here, so that success and failure both pass the check of the
        // flag and end the searching state first.
        failure = std::current_exception();
    }
    if (!*alive) co_return;
    setSearching(false);
    if (!failure) {
        // Read before found is moved away; it stays none for an empty answer, which clears the
        // selection.
        std::optional<QString> first;
        if (!found.empty()) first = ui::qtext(found.front().id());
        // The rows go in before the selection, so whoever reads selectionRow() on selectionChanged
        // can find the new id among them.
        setResults(std::move(found));
        setSelection(first);
        co_return;
    }
    // A cancelled search is no failure to show; the results and the cleared message stay as they
    // are.
    if (base::isCancellation(failure)) co_return;
    setMessage(
        shownFailureSentence(failure, ui::localized("TMDB couldn't be reached. Check your connection and try again.")));
}

// Returns true even when the selection stays put, as at either end of the list.
bool AddTitleSheetModel::moveSelection(int offset) {
    setSelection(movedSelection(m_results, m_selection, offset));
    return true;
}

void AddTitleSheetModel::select(const QString& id) { setSelection(id); }

int AddTitleSheetModel::selectionRow() const { return m_selection ? m_resultsModel->indexOf(*m_selection) : -1; }

// The selection can outlast its row, because blank text clears the results and not the selection.
// So the id is looked up again, and a title already in the library is not added twice from here.
void AddTitleSheetModel::submit() {
    if (!m_selection) return;
    const auto it = std::find_if(m_results.begin(), m_results.end(),
                                 [&](const CatalogueResult& r) { return ui::qtext(r.id()) == *m_selection; });
    if (it == m_results.end() || it->existing) return;
    add(*m_selection);
}

void AddTitleSheetModel::add(const QString& id) {
    // One addition at a time: m_adding stays set until runAdd() ends, and further calls are
    // ignored until then.
    if (!m_catalogue || m_adding) return;
    const auto it = std::find_if(m_results.begin(), m_results.end(),
                                 [&](const CatalogueResult& r) { return ui::qtext(r.id()) == id; });
    if (it == m_results.end()) return;
    // Marks the row as adding through refresh() and leaves m_results alone, so the iterator is
    // still valid when the result is copied below.
    setAdding(id);
    const core::QualityProfileConfig chosen = preset();
    m_catalogue->rememberQualityPreset(chosen);
    // Not bound to the sheet: an addition ends (and announces itself) after the sheet has closed.
    base::spawnTask(asio::make_strand(ui::mainExecutor()), runAdd(*it, chosen));
}

// The sheet may be destroyed during the wait. The catalogue, the host's callbacks and the id are
// therefore copied beforehand, and afterwards the sheet is reached only through self, which turns
// null with it.
asio::awaitable<void> AddTitleSheetModel::runAdd(CatalogueResult result, core::QualityProfileConfig chosen) {
    const QPointer<AddTitleSheetModel> self(this);
    const auto catalogue = m_catalogue;
    const ScreenHost host = m_host;
    // Taken now, because the result itself is moved into the call below.
    const QString id = ui::qtext(result.id());
    const LibraryAddition addition =
        co_await LibraryAddition::of(catalogue->addToLibrary(std::move(result), std::move(chosen)));
    switch (addition.kind) {
        case LibraryAddition::Kind::added: {
            const core::Title title = *addition.title;
            if (self) self->markExisting(id, title.id);
            Toast toast{.title = ui::localized("Added %1").arg(ui::qtext(title.title)),
                        .detail = ui::localized("Press Play to start watching."),
                        .systemImage = QStringLiteral("checkmark.circle.fill"),
                        .actionTitle = ui::localized("Show"),
                        .action = {}};
            // Decided when the button is pressed, not when the notice is made: an open sheet is
            // dismissed on the way to the title, while a closed one leaves the copied host to do
            // the rest.
            toast.action = [self, host, title] {
                if (self) {
                    self->showAddedTitle(title);
                    return;
                }
                if (host.selectTab)
                    host.selectTab(title.kind == core::TitleKind::series ? SidebarItem::tv : SidebarItem::movies);
                if (host.openTitle) host.openTitle(ui::qtext(title.id.upperText()));
            };
            // Shown whether or not the sheet is still open.
            if (host.showToast) host.showToast(std::move(toast), kToastSeconds);
            break;
        }
        // No notice here; the row just changes to its "inLibrary" mark.
        case LibraryAddition::Kind::alreadyThere:
            if (self) self->markExisting(id, *addition.existing);
            break;
        case LibraryAddition::Kind::failed:
            if (self)
                self->setMessage(
                    shownFailureSentence(addition.failure, ui::localized("Couldn't add that title. Try again.")));
            break;
        case LibraryAddition::Kind::cancelled:
            break;
    }
    // Runs for every outcome, cancellation included; otherwise the row would stay marked and add()
    // would refuse all later titles.
    if (self) self->setAdding(std::nullopt);
}

// Works on a copy because setResults() compares with m_results and skips an equal list; an edit in
// place would look unchanged and the row would not be redrawn. If a newer search has dropped the
// id, nothing changes.
void AddTitleSheetModel::markExisting(const QString& id, const base::Uuid& title) {
    auto results = m_results;
    for (CatalogueResult& result : results) {
        if (ui::qtext(result.id()) == id) result.existing = title;
    }
    setResults(std::move(results));
}

void AddTitleSheetModel::showAddedTitle(const core::Title& title) {
    if (m_host.dismiss) m_host.dismiss();
    if (m_host.selectTab)
        m_host.selectTab(title.kind == core::TitleKind::series ? SidebarItem::tv : SidebarItem::movies);
    if (m_host.openTitle) m_host.openTitle(ui::qtext(title.id.upperText()));
}

void AddTitleSheetModel::openMetadataSettings() {
    if (m_host.dismiss) m_host.dismiss();
    if (m_host.openSettings) m_host.openSettings(QStringLiteral("metadata"));
}

void AddTitleSheetModel::done() {
    if (m_host.dismiss) m_host.dismiss();
}

void AddTitleSheetModel::setResults(std::vector<CatalogueResult> results) {
    if (m_results == results) return;
    m_results = std::move(results);
    refresh();
}

void AddTitleSheetModel::setSelection(std::optional<QString> selection) {
    if (!ui::setNotifying(this, m_selection, std::move(selection), &AddTitleSheetModel::selectionChanged)) return;
    refresh();
}

void AddTitleSheetModel::setSearching(bool searching) {
    if (!ui::setNotifying(this, m_isSearching, searching, &AddTitleSheetModel::isSearchingChanged)) return;
    refresh();
}

// Has no signal of its own; the change reaches the view through the rows' "trailing" value.
void AddTitleSheetModel::setAdding(std::optional<QString> adding) {
    if (m_adding == adding) return;
    m_adding = std::move(adding);
    refresh();
}

void AddTitleSheetModel::setMessage(std::optional<QString> message) {
    if (m_message == message) return;
    m_message = std::move(message);
    refresh();
}

// The rows and the state are rebuilt from the fields as a whole, so a new field that affects
// either needs a setter that ends here. contentChanged is emitted only when the state differs,
// which makes repeated calls harmless.
void AddTitleSheetModel::refresh() {
    m_resultsModel->setRows(m_results, m_selection, m_adding);
    AddSheetContent content = addSheetContent(hasKey(), m_message, m_query, !m_results.empty(), m_isSearching);
    if (content == m_content) return;
    m_content = std::move(content);
    Q_EMIT contentChanged();
}

}  // namespace pellora::app
