#pragma once
// The search screen: one field over the library (a fuzzy index rebuilt once per library revision,
// searched at every keystroke) and, with a metadata key, the catalogue of titles and people after
// a quarter-second pause; its five states; Return on the best match of both; the recent searches
// of "search.recent". Catalogue hits with an id met before are dropped (the first one stays).
// People open the filmography sheet through the host. Main thread only; the run is a view task on
// the main executor, timed on the scheduler it is given.

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include <qqmlintegration.h>
#include <QObject>
#include <QString>
#include <QStringList>

#include "app/catalogue/CatalogueValues.hpp"
#include "app/model/CatalogueServices.hpp"
#include "app/model/LibraryTitles.hpp"
#include "app/model/ScreenHost.hpp"
#include "base/Preferences.hpp"
#include "core/metadata/PersonRecords.hpp"
#include "ui/Preference.hpp"
#include "ui/Scheduler.hpp"
#include "ui/ViewTask.hpp"
#include "ui/models/KeyedListModel.hpp"
#include "ui/models/PosterListModel.hpp"
#include "ui/models/ShelfViewModel.hpp"
#include "ui/search/FuzzyIndex.hpp"

namespace pellora::app {

enum class SearchContent { idle, error, results, noMatches, noKey };
SearchContent searchContent(const QString& query, bool hasError, bool hasLocal, bool hasCatalogue, bool isSearching,
                            bool hasKey);

// The person hits, keyed by "person:" and the id.
class PersonHitListModel : public pellora::ui::KeyedListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Filled by the search screen")
public:
    explicit PersonHitListModel(QObject* parent = nullptr);
    void setPeople(const std::vector<core::PersonSummary>& people);
};

class SearchScreenModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the search screen's entry")
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged FINAL)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged FINAL)
    Q_PROPERTY(Content content READ content NOTIFY contentChanged FINAL)
    Q_PROPERTY(bool isSearching READ isSearching NOTIFY contentChanged FINAL)
    Q_PROPERTY(bool hasKey READ hasKey NOTIFY contentChanged FINAL)
    Q_PROPERTY(QString errorText READ errorText NOTIFY contentChanged FINAL)
    Q_PROPERTY(QString noMatchesTitle READ noMatchesTitle NOTIFY queryChanged FINAL)
    Q_PROPERTY(int localCount READ localCount NOTIFY contentChanged FINAL)
    Q_PROPERTY(int catalogueCount READ catalogueCount NOTIFY contentChanged FINAL)
    Q_PROPERTY(int peopleCount READ peopleCount NOTIFY contentChanged FINAL)
    Q_PROPERTY(pellora::ui::PosterListModel* localResults READ localResultsModel CONSTANT FINAL)
    // The "MOVIES & SERIES" shelf of the catalogue's title hits.
    Q_PROPERTY(pellora::ui::ShelfViewModel* catalogueShelf READ catalogueShelf CONSTANT FINAL)
    Q_PROPERTY(pellora::app::PersonHitListModel* people READ peopleModel CONSTANT FINAL)
    Q_PROPERTY(QStringList recentSearches READ recentSearches NOTIFY recentSearchesChanged FINAL)
    // The library's poster size, which the grid of library matches shares, kept to its range.
    Q_PROPERTY(double posterWidth READ posterWidth NOTIFY posterWidthChanged FINAL)
public:
    // Each value is its rule's, so the two cannot drift apart.
    enum class Content {
        Idle = static_cast<int>(SearchContent::idle),
        Error = static_cast<int>(SearchContent::error),
        Results = static_cast<int>(SearchContent::results),
        NoMatches = static_cast<int>(SearchContent::noMatches),
        NoKey = static_cast<int>(SearchContent::noKey),
    };
    Q_ENUM(Content)
    static constexpr std::chrono::milliseconds kSearchPause{250};
    static constexpr std::size_t kLocalLimit = 30;

    // `catalogue` none: only the library is searched, as without a key. `preferences` none: no
    // recent searches.
    SearchScreenModel(std::shared_ptr<LibraryTitles> titles, std::shared_ptr<CatalogueServices> catalogue,
                      std::shared_ptr<base::Preferences> preferences, std::shared_ptr<ui::Scheduler> scheduler,
                      ScreenHost host, QObject* parent = nullptr);
    bool active() const { return m_active; }
    void setActive(bool active);
    const QString& query() const { return m_query; }
    void setQuery(const QString& query);
    Content content() const { return m_content; }
    bool isSearching() const { return m_isSearching; }
    bool hasKey() const;
    QString errorText() const { return m_error.value_or(QString()); }
    QString noMatchesTitle() const;
    const std::vector<ui::PosterItem>& localResults() const { return m_localResults; }
    const std::vector<BrowseHit>& catalogue() const { return m_catalogue; }
    int localCount() const { return static_cast<int>(m_localResults.size()); }
    int catalogueCount() const;
    int peopleCount() const;
    ui::PosterListModel* localResultsModel() const { return m_localModel; }
    ui::ShelfViewModel* catalogueShelf() const { return m_catalogueShelf; }
    PersonHitListModel* peopleModel() const { return m_peopleModel; }
    QStringList recentSearches() const;
    double posterWidth() const;

    // Return in the field.
    Q_INVOKABLE void submit();
    Q_INVOKABLE void retry();
    Q_INVOKABLE void openLibraryTitle(const QString& id);
    Q_INVOKABLE void playLibraryTitle(const QString& id);
    // A tile of the catalogue shelf: records the query first.
    Q_INVOKABLE void openCatalogueTitle(const QString& id);
    Q_INVOKABLE void openPerson(const QString& id);
    Q_INVOKABLE void openMetadataSettings();
    void recordRecent(const QString& text);

Q_SIGNALS:
    void activeChanged();
    void queryChanged();
    void contentChanged();
    void recentSearchesChanged();
    void posterWidthChanged();

private:
    void restart();
    asio::awaitable<void> runSearch(QString query);
    void refresh();
    void openTitle(const QString& id);
    void presentPerson(const core::PersonSummary& person);

    std::shared_ptr<LibraryTitles> m_titles;
    std::shared_ptr<CatalogueServices> m_catalogueServices;
    std::shared_ptr<base::Preferences> m_preferences;
    std::unique_ptr<ui::Preference> m_posterWidth;
    std::shared_ptr<ui::Scheduler> m_scheduler;
    ScreenHost m_host;
    bool m_active = false;
    QString m_query;
    std::vector<ui::PosterItem> m_localResults;
    std::vector<BrowseHit> m_catalogue;
    std::optional<ui::FuzzyIndex<ui::PosterItem>> m_index;
    std::int64_t m_builtRevision = -1;
    bool m_isSearching = false;
    std::optional<QString> m_error;
    Content m_content = Content::Idle;
    ui::PosterListModel* m_localModel;
    ui::ShelfViewModel* m_catalogueShelf;
    PersonHitListModel* m_peopleModel;
    ui::ViewTask m_run;
    ui::ViewTask m_retry;
};

}  // namespace pellora::app
