#pragma once
// The discover screen: the page chosen from the key, the load and the snapshot; the hero, the
// shelves (the snapshot's and the library's newest titles), the genre and provider chips, and the
// filtered picks of one chip, where only the newest request's answer is shown. "Want It" adds a
// poster's title. The rules are pure functions; `DiscoverScreenModel` runs the loads on the main
// thread and notifies each property only when it changes.

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

#include <qqmlintegration.h>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "app/catalogue/CatalogueValues.hpp"
#include "app/model/CatalogueServices.hpp"
#include "app/model/ScreenHost.hpp"
#include "app/model/ValueListModel.hpp"
#include "base/async/Task.hpp"
#include "ui/models/ArtworkValue.hpp"
#include "ui/models/DisplayModels.hpp"
#include "ui/models/PosterListModel.hpp"
#include "ui/models/ShelfListModel.hpp"

namespace pellora::app {

enum class DiscoverPage { noKey, loading, error, empty, loaded };
DiscoverPage discoverPage(bool hasKey, bool isLoading, bool hasError, bool hasSnapshot);

// What the error page says happened: an answer TMDB sent that could not be read, or TMDB refusing
// for now, is no connection problem; anything else is taken for one.
QString discoverFailureMessage(const std::exception_ptr& failure);

// The library's `count` newest titles, newest first; titles added at the same moment keep the
// library's order. Picks them without copying or sorting the whole library.
std::vector<ui::PosterItem> newestTitles(const std::vector<ui::PosterItem>& titles, std::size_t count);

// The shelves in their order, empty ones left out; "Recently Added" is the library's 16 newest.
std::vector<ui::ShelfModel> discoverShelves(const DiscoverSnapshot& snapshot,
                                            const std::vector<ui::PosterItem>& libraryTitles);

// A genre or provider chip of the filter rows.
struct DiscoverChipValue {
    Q_GADGET
    QML_VALUE_TYPE(discoverChip)
    // The genre's or provider's id (QML has no 64-bit integer; a double holds every id exactly).
    Q_PROPERTY(double id MEMBER id FINAL)
    Q_PROPERTY(QString name MEMBER name FINAL)
public:
    double id = 0;
    QString name;
    friend bool operator==(const DiscoverChipValue&, const DiscoverChipValue&) = default;
};

class DiscoverScreenModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the shell")
    // Whether the page is on screen: showing it starts the stored load, hiding it cancels that load.
    Q_PROPERTY(bool shown READ isShown WRITE setShown NOTIFY shownChanged FINAL)
    Q_PROPERTY(Page page READ page NOTIFY pageChanged FINAL)
    Q_PROPERTY(bool hasHero READ hasHero NOTIFY heroChanged FINAL)
    Q_PROPERTY(QString heroItemId READ heroItemId NOTIFY heroChanged FINAL)
    Q_PROPERTY(QString heroTitle READ heroTitle NOTIFY heroChanged FINAL)
    Q_PROPERTY(QStringList heroMetadata READ heroMetadata NOTIFY heroChanged FINAL)
    // The empty artwork while there is none.
    Q_PROPERTY(pellora::ui::ArtworkValue heroBackdrop READ heroBackdrop NOTIFY heroChanged FINAL)
    Q_PROPERTY(QString errorText READ errorText NOTIFY errorTextChanged FINAL)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorMessageChanged FINAL)
    Q_PROPERTY(pellora::ui::ShelfListModel* shelves READ shelves CONSTANT FINAL)
    Q_PROPERTY(pellora::app::ValueListModel* genres READ genresList CONSTANT FINAL)
    Q_PROPERTY(pellora::app::ValueListModel* providers READ providersList CONSTANT FINAL)
    Q_PROPERTY(bool isFiltered READ isFiltered NOTIFY isFilteredChanged FINAL)
    Q_PROPERTY(bool isFiltering READ isFiltering NOTIFY isFilteringChanged FINAL)
    Q_PROPERTY(pellora::ui::PosterListModel* filtered READ filtered CONSTANT FINAL)
    Q_PROPERTY(int filteredCount READ filteredCount NOTIFY filteredCountChanged FINAL)
public:
    // Each value is its rule's, so the two cannot drift apart.
    enum class Page {
        NoKey = static_cast<int>(DiscoverPage::noKey),
        Loading = static_cast<int>(DiscoverPage::loading),
        Error = static_cast<int>(DiscoverPage::error),
        Empty = static_cast<int>(DiscoverPage::empty),
        Loaded = static_cast<int>(DiscoverPage::loaded),
    };
    Q_ENUM(Page)

    static constexpr double kToastSeconds = 3.6;
    static constexpr int kRecentlyAdded = 16;
    static constexpr int kProviderChips = 12;

    DiscoverScreenModel(std::shared_ptr<CatalogueServices> catalogue, ScreenHost host, QObject* parent = nullptr);
    ~DiscoverScreenModel() override;

    // The library's titles, for "Recently Added": only its newest are kept, and a large library is
    // neither copied nor compared here, nor held, so the application model may change it in place.
    void setLibraryTitles(const std::vector<ui::PosterItem>& titles);

    Page page() const { return m_page; }
    const std::optional<DiscoverSnapshot>& snapshot() const { return m_snapshot; }
    bool isLoading() const { return m_isLoading; }
    bool hasHero() const { return m_snapshot && m_snapshot->featured; }
    QString heroItemId() const;
    QString heroTitle() const;
    QStringList heroMetadata() const;
    ui::ArtworkValue heroBackdrop() const;
    QString errorText() const { return m_error.value_or(QString()); }
    const std::optional<QString>& error() const { return m_error; }
    // The error page's message for the failure of the last load.
    QString errorMessage() const { return m_errorMessage; }
    ui::ShelfListModel* shelves() const { return m_shelves; }
    QList<DiscoverChipValue> genres() const;
    ValueListModel* genresList() const { return m_genresList; }
    QList<DiscoverChipValue> providers() const;
    ValueListModel* providersList() const { return m_providersList; }
    bool isFiltered() const { return m_selection.has_value(); }
    const std::optional<std::int64_t>& selection() const { return m_selection; }
    bool isFiltering() const { return m_isFiltering; }
    ui::PosterListModel* filtered() const { return m_filtered; }
    int filteredCount() const { return m_filtered->count(); }

    // The page was shown or left: a stored load starts (unless one runs) or is cancelled.
    void appear();
    void disappear();
    bool isShown() const { return m_shown; }
    void setShown(bool shown);
    // "Retry": a load of its own, not stored.
    Q_INVOKABLE void reload();
    Q_INVOKABLE void selectGenre(qint64 id);
    Q_INVOKABLE void selectProvider(qint64 id);
    Q_INVOKABLE void clearFilter();
    Q_INVOKABLE void dismissError();
    Q_INVOKABLE void openDetails(const QString& itemId);
    // "Want It" on a poster of the page (the hero's included).
    Q_INVOKABLE void want(const QString& itemId);
    Q_INVOKABLE void setUpMetadata();
    void want(const ui::PosterItem& item);
    // The actions every poster offers: "Want It" and "Show Details".
    std::vector<ui::PosterAction> posterActions(const ui::PosterItem& item);

    asio::awaitable<void> load();
    asio::awaitable<void> applyFilter(std::optional<std::int64_t> genre, std::optional<std::int64_t> provider);

Q_SIGNALS:
    void shownChanged();
    void pageChanged();
    void heroChanged();
    void errorTextChanged();
    void errorMessageChanged();
    void chipsChanged();
    void isFilteredChanged();
    void isFilteringChanged();
    void filteredCountChanged();

private:
    ValueListModel* m_providersList = nullptr;
    ValueListModel* m_genresList = nullptr;
    bool hasKey() const;
    void select(std::optional<std::int64_t> genre, std::optional<std::int64_t> provider, std::int64_t id);
    asio::awaitable<void> addWanted(ui::PosterItem item);
    const ui::PosterItem* findItem(const QString& id) const;
    void setSnapshot(DiscoverSnapshot snapshot);
    void setLoading(bool loading);
    void setError(std::optional<QString> error);
    void setFiltering(bool filtering);
    void setFilteredItems(std::vector<ui::PosterItem> items);
    void refreshShelves();
    void refreshPage();

    std::shared_ptr<CatalogueServices> m_catalogue;
    ScreenHost m_host;
    QMetaObject::Connection m_keyObserver;
    std::optional<base::Task<void>> m_loadTask;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    bool m_shown = false;

    std::optional<DiscoverSnapshot> m_snapshot;
    std::vector<ui::PosterItem> m_recentlyAdded;
    std::optional<std::int64_t> m_selection;
    std::int64_t m_filterRequest = 0;
    bool m_isLoading = true;
    bool m_isFiltering = false;
    std::optional<QString> m_error;
    QString m_errorMessage;
    Page m_page = Page::Loading;
    ui::ShelfListModel* m_shelves;
    ui::PosterListModel* m_filtered;
};

}  // namespace pellora::app
