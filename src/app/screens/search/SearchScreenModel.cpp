/*
 * Runs one search as a coroutine that first matches the library, then pauses, then asks the
 * catalogue. A change of query, activity or library titles goes through restart(), which replaces
 * the run in progress or, while inactive, cancels it. The run writes its findings to the result
 * members, and refresh() carries them into the three list models and the content state. Submitting
 * and opening act on those same members and leave through the library's titles or the host's
 * callbacks.
 */
#include "app/screens/search/SearchScreenModel.hpp"

#include <utility>

#include <QPointer>
#include <QSet>
#include <QStringList>

#include "app/display/FailureText.hpp"
#include "app/screens/search/RecentSearches.hpp"
#include "base/Preferences.hpp"
#include "base/SettingKeys.hpp"
#include "base/Uuid.hpp"
#include "base/async/Cancellation.hpp"
#include "core/browse/BrowseDataShaping.hpp"
#include "ui/Localized.hpp"
#include "ui/TextConversion.hpp"

namespace pellora::app {

// The order of the tests decides. An error shows only when nothing else can: with three library
// matches and a failed catalogue request the state is still results. Without a key, library
// matches give results and none gives noKey; noMatches without library matches therefore needs a
// key.
SearchContent searchContent(const QString& query, bool hasError, bool hasLocal, bool hasCatalogue, bool isSearching,
                            bool hasKey) {
    if (query.trimmed().isEmpty()) return SearchContent::idle;
    if (hasError && !hasCatalogue && !hasLocal && !isSearching) return SearchContent::error;
    if ((hasKey || hasLocal) && (hasLocal || hasCatalogue || isSearching)) return SearchContent::results;
    if (hasKey || hasLocal) return SearchContent::noMatches;
    return SearchContent::noKey;
}

PersonHitListModel::PersonHitListModel(QObject* parent) : ui::KeyedListModel({"name", "department"}, parent) {}

void PersonHitListModel::setPeople(const std::vector<core::PersonSummary>& people) {
    std::vector<QString> ids;
    std::vector<Row> rows;
    for (const auto& person : people) {
        const QString id = QStringLiteral("person:%1").arg(person.id);
        ids.push_back(id);
        // The id leads the row, followed by the values in the order of the names given to the
        // constructor. A person with no department gets an empty text.
        rows.push_back({id, ui::qtext(person.name), ui::qtext(person.knownForDepartment.value_or(std::string()))});
    }
    applyRows(ids, std::move(rows));
}

SearchScreenModel::SearchScreenModel(std::shared_ptr<LibraryTitles> titles,
                                     std::shared_ptr<CatalogueServices> catalogue,
                                     std::shared_ptr<base::Preferences> preferences,
                                     std::shared_ptr<ui::Scheduler> scheduler, ScreenHost host, QObject* parent)
    : QObject(parent),
      m_titles(std::move(titles)),
      m_catalogueServices(std::move(catalogue)),
      m_preferences(std::move(preferences)),
      m_scheduler(std::move(scheduler)),
      m_host(std::move(host)),
      m_localModel(new ui::PosterListModel(this)),
      m_catalogueShelf(new ui::ShelfViewModel(this)),
      m_peopleModel(new PersonHitListModel(this)),
      m_run(this),
      m_retry(this) {
    // The callback holds the titles weakly, so the list model does not keep them alive; once they
    // are gone a poster has no actions.
    m_localModel->setActions([weak = std::weak_ptr<LibraryTitles>(m_titles)](const ui::PosterItem& item) {
        const auto titles = weak.lock();
        return titles ? titles->posterActions(item) : std::vector<ui::PosterAction>{};
    });
    if (m_preferences) {
        m_posterWidth = std::make_unique<ui::Preference>(m_preferences, base::SettingKeys::libraryPosterWidth);
        connect(m_posterWidth.get(), &ui::Preference::valueChanged, this, &SearchScreenModel::posterWidthChanged);
    }
    // New titles make the index stale, so the current query runs again and rebuilds it.
    connect(m_titles.get(), &LibraryTitles::titlesRevisionChanged, this, [this] { restart(); });
    if (m_catalogueServices)
        connect(m_catalogueServices.get(), &CatalogueServices::hasMetadataKeyChanged, this, [this] { refresh(); });
}

double SearchScreenModel::posterWidth() const {
    constexpr auto& setting = base::SettingKeys::libraryPosterWidth;
    if (!m_posterWidth) return setting.fallback;
    // Clamped on every read, so a stored width outside the range never reaches the grid.
    return setting.range.clamped(m_posterWidth->value().toDouble());
}

// The flag is set before restart(), which reads it. Leaving keeps the query and the results;
// coming back runs the query again and has the recent searches read afresh, since they come from
// the preferences each time.
void SearchScreenModel::setActive(bool active) {
    if (m_active == active) return;
    m_active = active;
    Q_EMIT activeChanged();
    if (m_active) Q_EMIT recentSearchesChanged();
    restart();
}

void SearchScreenModel::setQuery(const QString& query) {
    if (m_query == query) return;
    m_query = query;
    Q_EMIT queryChanged();
    restart();
}

bool SearchScreenModel::hasKey() const { return m_catalogueServices && m_catalogueServices->hasMetadataKey(); }

QString SearchScreenModel::noMatchesTitle() const {
    return ui::localized("No matches for \u201C%1\u201D").arg(m_query);
}

int SearchScreenModel::catalogueCount() const { return m_catalogueShelf->items()->count(); }
int SearchScreenModel::peopleCount() const { return m_peopleModel->count(); }

QStringList SearchScreenModel::recentSearches() const {
    if (!m_preferences) return {};
    return decodeRecentSearches(m_preferences->value(base::SettingKeys::recentSearches));
}

void SearchScreenModel::recordRecent(const QString& text) {
    if (!m_preferences) return;
    const auto& preferences = m_preferences;
    const std::string stored = preferences->value(base::SettingKeys::recentSearches);
    const std::string next = recordRecentSearch(stored, text);
    // Unchanged text, as after a blank query, causes neither a write nor a signal.
    if (next == stored) return;
    preferences->set(base::SettingKeys::recentSearches, next);
    Q_EMIT recentSearchesChanged();
}

void SearchScreenModel::restart() {
    if (!m_active) {
        m_run.cancel();
        return;
    }
    // The query is copied into the task, so later typing cannot change the text a run is working
    // on.
    m_run.restart([this, query = m_query] { return runSearch(query); });
}

// Rebuilds everything shown from the result members, so each step of a run calls it after changing
// them. The signal comes last because the counts it announces are read from the models filled
// here.
void SearchScreenModel::refresh() {
    std::vector<ui::PosterItem> titles;
    std::vector<core::PersonSummary> people;
    QSet<QString> seen;
    for (const auto& hit : m_catalogue) {
        // One documented rule for repeated ids: the first hit with an id is the one shown.
        if (seen.contains(hit.id())) continue;
        seen.insert(hit.id());
        if (const auto* title = hit.title()) titles.push_back(*title);
        if (const auto* person = hit.person()) people.push_back(*person);
    }
    m_localModel->setItems(m_localResults);
    m_catalogueShelf->setShelf(ui::ShelfModel{QStringLiteral("catalogue-search"), ui::localized("MOVIES & SERIES"),
                                              std::nullopt, ui::ShelfStyle::poster, std::move(titles), false});
    m_peopleModel->setPeople(people);
    const auto shape = searchContent(m_query, m_error.has_value(), !m_localResults.empty(), !m_catalogue.empty(),
                                     m_isSearching, hasKey());
    m_content = static_cast<Content>(shape);
    Q_EMIT contentChanged();
}

asio::awaitable<void> SearchScreenModel::runSearch(QString query) {
    // The screen can be destroyed while the run is suspended, so this pointer is checked after
    // each wait before a member is touched.
    const QPointer<SearchScreenModel> self(this);
    const QString trimmed = query.trimmed();
    m_error.reset();
    if (trimmed.isEmpty()) {
        m_localResults.clear();
        m_catalogue.clear();
        refresh();
        co_return;
    }
    // Typing reuses the index; only another titles revision rebuilds it. Genres are indexed with
    // the title, as in "Dune Drama Adventure", so a genre word finds it too.
    if (!m_index || m_builtRevision != m_titles->titlesRevision()) {
        m_index.emplace(m_titles->titles(), [](const ui::PosterItem& item) {
            QStringList genres;
            for (const auto& genre : item.genres) genres << genre;
            return ui::utf8(QString(item.title + u' ' + genres.join(u' ')));
        });
        m_builtRevision = m_titles->titlesRevision();
    }
    // Library matches show at once, ahead of the pause. The catalogue hits are cleared with them
    // because they answer an earlier query.
    m_localResults = m_index->search(ui::utf8(trimmed), kLocalLimit);
    m_catalogue.clear();
    refresh();
    if (!hasKey()) co_return;
    try {
        // Each keystroke replaces the run, so three letters typed 100 ms apart cancel the first
        // two waits and send one request, 250 ms after the last.
        co_await m_scheduler->sleep(kSearchPause);
    } catch (...) {
        co_return;  // a newer key took over, or the screen went
    }
    if (!self) co_return;
    m_isSearching = true;
    refresh();
    if (!m_catalogueServices) {
        m_isSearching = false;
        refresh();
        co_return;
    }
    // The local copy keeps the services alive through the request even if the screen goes.
    const auto catalogue = m_catalogueServices;
    std::exception_ptr failure;
    std::vector<BrowseHit> hits;
    try {
        hits = co_await catalogue->browseSearch(ui::utf8(trimmed));
    } catch (...) {
        // The failure is kept rather than handled here, so that the screen's existence is checked
        // first.
        failure = std::current_exception();
    }
    if (!self) co_return;
    // A cancelled request changes neither the hits nor the error; any other failure becomes a
    // sentence for the page.
    if (!failure) {
        m_catalogue = std::move(hits);
    } else if (!base::isCancellation(failure)) {
        m_error = shownFailureSentence(failure, ui::localized("The catalogue couldn't be searched."));
    }
    m_isSearching = false;
    refresh();
}

// Ranks library and catalogue titles together from the results at hand, without waiting for a
// running search. People count only when no title is left after merging, and then the first one
// opens.
void SearchScreenModel::submit() {
    if (m_query.isEmpty()) return;
    recordRecent(m_query);
    std::vector<ui::PosterItem> titles;
    std::optional<core::PersonSummary> firstPerson;
    for (const auto& hit : m_catalogue) {
        if (const auto* title = hit.title()) titles.push_back(*title);
        if (const auto* person = hit.person(); person && !firstPerson) firstPerson = *person;
    }
    const auto merged = core::BrowseDataShaping::mergeSearch(
        m_localResults, titles, ui::utf8(m_query), [](const ui::PosterItem& item) { return item.id; },
        [](const ui::PosterItem& item) { return ui::utf8(item.title); });
    if (!merged.empty()) {
        const auto& top = merged.front();
        // The id tells the two kinds of result apart: one that parses as a UUID is played through
        // the library, any other opens its title page.
        if (base::Uuid::parse(ui::utf8(top.id))) {
            m_titles->play(top);
        } else {
            openTitle(top.id);
        }
        return;
    }
    if (firstPerson) presentPerson(*firstPerson);
}

// Repeats the whole run for the current query, library matches and pause included.
void SearchScreenModel::retry() {
    // Not bound to the key: typing does not cancel it.
    m_retry.restart([this, query = m_query] { return runSearch(query); });
}

void SearchScreenModel::openLibraryTitle(const QString& id) { openTitle(id); }

// Looks the id up among the current library matches, since playing needs the whole item; an id no
// longer there does nothing.
void SearchScreenModel::playLibraryTitle(const QString& id) {
    for (const auto& item : m_localResults) {
        if (item.id == id) m_titles->play(item);
    }
}

void SearchScreenModel::openCatalogueTitle(const QString& id) {
    recordRecent(m_query);
    openTitle(id);
}

void SearchScreenModel::openPerson(const QString& id) {
    for (const auto& hit : m_catalogue) {
        // Stops at the first person with the id, in line with the first-hit rule of refresh().
        if (const auto* person = hit.person(); person && hit.id() == id) {
            presentPerson(*person);
            return;
        }
    }
}

void SearchScreenModel::openMetadataSettings() {
    if (m_host.openSettings) m_host.openSettings(QStringLiteral("metadata"));
}

void SearchScreenModel::openTitle(const QString& id) {
    // The host may leave a callback unset, and the request is then dropped.
    if (m_host.openTitle) m_host.openTitle(id);
}

void SearchScreenModel::presentPerson(const core::PersonSummary& person) {
    if (m_host.presentPerson) m_host.presentPerson(person);
}

}  // namespace pellora::app
