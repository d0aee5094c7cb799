#pragma once
// The title page of one id: a library title (its UUID text, or the sample catalogue's own id) or a
// catalogue title ("movie:N", "tv:N"). It loads on every key (id, library revision) while on
// screen, keeps what it shows during a reload, opens one season on first sight, draws the hero, the
// action rows, the seasons, the download line, where to watch, cast and crew, related shelves, and
// presents the person and why-release sheets. Actions run as main-thread tasks that finish and show
// their notices after the page has gone. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include <qqmlintegration.h>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include "app/catalogue/CatalogueValues.hpp"
#include "app/model/CatalogueServices.hpp"
#include "app/model/ScreenHost.hpp"
#include "app/model/TitleLibrary.hpp"
#include "app/model/Toast.hpp"
#include "app/model/ValueListModel.hpp"
#include "app/screens/title/TitlePageRules.hpp"
#include "app/screens/title/WhyReleaseModel.hpp"
#include "base/Uuid.hpp"
#include "ui/Scheduler.hpp"
#include "ui/ViewTask.hpp"
#include "ui/models/ArtworkValue.hpp"
#include "ui/models/EpisodeListModel.hpp"
#include "ui/models/KeyedListModel.hpp"
#include "ui/models/ShelfListModel.hpp"
#include "ui/models/TitleModels.hpp"

namespace pellora::ui {
class ProgressBox;
}

namespace pellora::app {

// The seasons of a library series, keyed by number. Roles: number, title, countText, expanded,
// episodes (an EpisodeListModel kept per season), playLabel and playFromStartLabel (the names the
// play buttons are read by).
class TitleSeasonListModel : public pellora::ui::KeyedListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Filled by the title page")
public:
    explicit TitleSeasonListModel(QObject* parent = nullptr);
    void setSeasons(const std::vector<ui::SeasonModel>& seasons, const std::set<std::int64_t>& expanded);

private:
    std::vector<std::pair<std::int64_t, ui::EpisodeListModel*>> m_episodes;
};

// One button of an action row.
struct TitleActionValue {
    Q_GADGET
    QML_VALUE_TYPE(titleAction)
    // A TitlePageModel::Action, as a number: Qt 6.4's compiled bindings cannot pass on an
    // enumeration read from a value.
    Q_PROPERTY(int id MEMBER id)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString symbol MEMBER symbol)
    // A ButtonStyle, or -1 for a plain text button.
    Q_PROPERTY(int style MEMBER style)
    Q_PROPERTY(bool enabled MEMBER enabled)
    Q_PROPERTY(bool iconOnly MEMBER iconOnly)
    Q_PROPERTY(QString hint MEMBER hint)
    Q_PROPERTY(QString tooltip MEMBER tooltip)
    // The accessibility value; empty: none.
    Q_PROPERTY(QString value MEMBER value)
public:
    int id = 0;
    QString title;
    QString symbol;
    int style = -1;
    bool enabled = true;
    bool iconOnly = false;
    QString hint;
    QString tooltip;
    QString value;

    static TitleActionValue of(const TitleAction& action);
    friend bool operator==(const TitleActionValue&, const TitleActionValue&) = default;
};

// A streaming provider's chip; the logo only with `hasLogo`.
struct TitleProviderValue {
    Q_GADGET
    QML_VALUE_TYPE(titleProvider)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(bool hasLogo MEMBER hasLogo)
    Q_PROPERTY(pellora::ui::ArtworkValue logo MEMBER logo)
public:
    QString name;
    bool hasLogo = false;
    ui::ArtworkValue logo;
    friend bool operator==(const TitleProviderValue&, const TitleProviderValue&) = default;
};

// A card of the cast row.
struct TitleCastValue {
    Q_GADGET
    QML_VALUE_TYPE(titleCast)
    // The person's id (QML has no 64-bit integer; a double holds every id exactly).
    Q_PROPERTY(double id MEMBER id)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString role MEMBER role)
    Q_PROPERTY(pellora::ui::ArtworkValue photo MEMBER photo)
public:
    double id = 0;
    QString name;
    QString role;
    ui::ArtworkValue photo;
    friend bool operator==(const TitleCastValue&, const TitleCastValue&) = default;
};

// An episode of a catalogue season; `date` and `overview` empty when unknown.
struct CatalogueEpisodeValue {
    Q_GADGET
    QML_VALUE_TYPE(catalogueEpisode)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString date MEMBER date)
    Q_PROPERTY(QString overview MEMBER overview)
    Q_PROPERTY(pellora::ui::ArtworkValue still MEMBER still)
public:
    QString title;
    QString date;
    QString overview;
    ui::ArtworkValue still;
    friend bool operator==(const CatalogueEpisodeValue&, const CatalogueEpisodeValue&) = default;
};

struct CatalogueSeasonValue {
    Q_GADGET
    QML_VALUE_TYPE(catalogueSeason)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QList<pellora::app::CatalogueEpisodeValue> episodes MEMBER episodes)
public:
    QString name;
    QList<CatalogueEpisodeValue> episodes;
    friend bool operator==(const CatalogueSeasonValue&, const CatalogueSeasonValue&) = default;
};

class TitlePageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the title page's entry")
    Q_PROPERTY(QString titleId READ titleId WRITE setTitleId NOTIFY titleIdChanged FINAL)
    // On screen: loads and follows live progress while true.
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged FINAL)
    Q_PROPERTY(State state READ state NOTIFY stateChanged FINAL)
    Q_PROPERTY(bool isCatalogue READ isCatalogue NOTIFY titleIdChanged FINAL)
    Q_PROPERTY(QString windowTitle READ windowTitle NOTIFY contentChanged FINAL)
    Q_PROPERTY(QString failureTitle READ failureTitle NOTIFY stateChanged FINAL)
    Q_PROPERTY(QString failureMessage READ failureMessage NOTIFY stateChanged FINAL)
    Q_PROPERTY(QString failureDetails READ failureDetails NOTIFY stateChanged FINAL)
    // Hero.
    Q_PROPERTY(QString heroTitle READ heroTitle NOTIFY contentChanged FINAL)
    Q_PROPERTY(QString heroEyebrow READ heroEyebrow NOTIFY contentChanged FINAL)
    Q_PROPERTY(QStringList heroFacts READ heroFacts NOTIFY contentChanged FINAL)
    Q_PROPERTY(QString heroOverview READ heroOverview NOTIFY contentChanged FINAL)
    // The empty artwork while there is none.
    Q_PROPERTY(pellora::ui::ArtworkValue heroBackdrop READ heroBackdrop NOTIFY contentChanged FINAL)
    Q_PROPERTY(QVariant heroQuality READ heroQuality NOTIFY contentChanged FINAL)
    // The lists the page repeats, as list models of their values (actions(), providers(), cast(),
    // catalogueSeasons()).
    Q_PROPERTY(pellora::app::ValueListModel* actions READ actionList CONSTANT FINAL)
    // Library page.
    Q_PROPERTY(bool isSeries READ isSeries NOTIFY contentChanged FINAL)
    Q_PROPERTY(pellora::app::TitleSeasonListModel* seasons READ seasons CONSTANT FINAL)
    Q_PROPERTY(QStringList castNames READ castNames NOTIFY contentChanged FINAL)
    // The names as one spoken line.
    Q_PROPERTY(QString castLabel READ castLabel NOTIFY contentChanged FINAL)
    Q_PROPERTY(QStringList fileInfo READ fileInfo NOTIFY contentChanged FINAL)
    Q_PROPERTY(DownloadKind downloadKind READ downloadKind NOTIFY downloadChanged FINAL)
    Q_PROPERTY(double downloadFraction READ downloadFraction NOTIFY downloadChanged FINAL)
    Q_PROPERTY(QString downloadHeadline READ downloadHeadline NOTIFY downloadChanged FINAL)
    Q_PROPERTY(QString downloadDetail READ downloadDetail NOTIFY downloadChanged FINAL)
    // Catalogue page.
    Q_PROPERTY(QString overview READ overview NOTIFY contentChanged FINAL)
    Q_PROPERTY(pellora::app::ValueListModel* providers READ providerList CONSTANT FINAL)
    Q_PROPERTY(QString noProvidersText READ noProvidersText NOTIFY contentChanged FINAL)
    Q_PROPERTY(pellora::app::ValueListModel* cast READ castList CONSTANT FINAL)
    Q_PROPERTY(QString crewLine READ crewLine NOTIFY contentChanged FINAL)
    Q_PROPERTY(bool hasCollection READ hasCollection NOTIFY contentChanged FINAL)
    Q_PROPERTY(QString collectionName READ collectionName NOTIFY contentChanged FINAL)
    Q_PROPERTY(QString collectionOverview READ collectionOverview NOTIFY contentChanged FINAL)
    // The collection's shelf and "More Like This", each present only with posters.
    Q_PROPERTY(pellora::ui::ShelfListModel* relatedShelves READ relatedShelves CONSTANT FINAL)
    Q_PROPERTY(pellora::app::ValueListModel* catalogueSeasons READ catalogueSeasonList CONSTANT FINAL)
    // Sheets.
    Q_PROPERTY(bool showWhyRelease READ showWhyRelease NOTIFY showWhyReleaseChanged FINAL)
    // The why-release sheet's model, from its first showing on.
    Q_PROPERTY(pellora::app::WhyReleaseModel* whyRelease READ whyRelease NOTIFY showWhyReleaseChanged FINAL)
public:
    enum class State { Loading, NotFound, Failed, Library, Catalogue };
    Q_ENUM(State)
    enum class DownloadKind { None, Queued, Downloading };
    Q_ENUM(DownloadKind)
    // An action row's button; each value is its rule's, so the two cannot drift apart.
    enum class Action {
        Play = static_cast<int>(TitleActionId::play),
        PlayFromStart = static_cast<int>(TitleActionId::playFromStart),
        Add = static_cast<int>(TitleActionId::add),
        Trailer = static_cast<int>(TitleActionId::trailer),
        Notify = static_cast<int>(TitleActionId::notify),
        Download = static_cast<int>(TitleActionId::download),
        Monitor = static_cast<int>(TitleActionId::monitor),
        Why = static_cast<int>(TitleActionId::why),
    };
    Q_ENUM(Action)

    static constexpr double kToastSeconds = 3.6;

    // `catalogue` none: a catalogue page says to set up metadata. `scheduler` times the
    // why-release sheet's dates.
    TitlePageModel(std::shared_ptr<TitleLibrary> library, std::shared_ptr<CatalogueServices> catalogue,
                   std::shared_ptr<ui::Scheduler> scheduler, ScreenHost host, QObject* parent = nullptr);
    ~TitlePageModel() override;
    const QString& titleId() const { return m_id; }
    void setTitleId(const QString& id);
    bool active() const { return m_active; }
    void setActive(bool active);

    bool isCatalogue() const { return m_isCatalogue; }
    State state() const { return m_state; }
    QString windowTitle() const;
    QString failureTitle() const;
    QString failureMessage() const;
    QString failureDetails() const;
    QString heroTitle() const;
    QString heroEyebrow() const;
    QStringList heroFacts() const;
    QString heroOverview() const;
    ui::ArtworkValue heroBackdrop() const;
    QVariant heroQuality() const;
    QList<TitleActionValue> actions() const;
    const std::vector<TitleAction>& actionRow() const { return m_actions; }
    bool isSeries() const;
    TitleSeasonListModel* seasons() const { return m_seasons; }
    QStringList castNames() const;
    QString castLabel() const { return castNames().join(QStringLiteral(", ")); }
    QStringList fileInfo() const;
    DownloadKind downloadKind() const;
    double downloadFraction() const { return m_download.fraction; }
    QString downloadHeadline() const { return m_download.headline; }
    QString downloadDetail() const { return m_download.detail; }
    QString overview() const;
    QList<TitleProviderValue> providers() const;
    QString noProvidersText() const;
    QList<TitleCastValue> cast() const;
    QString crewLine() const;
    bool hasCollection() const;
    QString collectionName() const;
    QString collectionOverview() const;
    ui::ShelfListModel* relatedShelves() const { return m_related; }
    ValueListModel* actionList() const { return m_actionList; }
    ValueListModel* providerList() const { return m_providerList; }
    ValueListModel* castList() const { return m_castList; }
    ValueListModel* catalogueSeasonList() const { return m_catalogueSeasonList; }
    QList<CatalogueSeasonValue> catalogueSeasons() const;
    bool showWhyRelease() const { return m_showWhyRelease; }
    WhyReleaseModel* whyRelease() const { return m_whyRelease; }

    const std::optional<ui::TitleDetail>& detail() const { return m_detail; }
    const std::optional<BrowseDetails>& browseDetail() const { return m_browse; }
    const std::optional<QString>& browseError() const { return m_browseError; }
    bool missing() const { return m_missing; }
    const std::set<std::int64_t>& expanded() const { return m_expanded; }
    bool isAdding() const { return m_isAdding; }

    // Buttons and rows.
    Q_INVOKABLE void trigger(pellora::app::TitlePageModel::Action action);
    Q_INVOKABLE void retry();
    Q_INVOKABLE void backToLibrary();
    Q_INVOKABLE void toggleSeason(int number);
    Q_INVOKABLE void playSeason(int number, bool fromFirstEpisode);
    Q_INVOKABLE void playEpisode(const QString& episodeId);
    Q_INVOKABLE void toggleWatched(const QString& episodeId);
    Q_INVOKABLE void openPerson(double castId);
    Q_INVOKABLE void openTitle(const QString& id);
    Q_INVOKABLE void whyReleaseClosed();
    // The page drew its content for the first time: what the next views need is prepared.
    Q_INVOKABLE void prepareAhead();

    // The loads, for tests and the key task.
    asio::awaitable<void> load();
    asio::awaitable<void> loadBrowse();
    asio::awaitable<void> addCatalogueTitle();
    asio::awaitable<void> playFromCatalogue();
    asio::awaitable<void> download();
    asio::awaitable<void> monitor();

Q_SIGNALS:
    void titleIdChanged();
    void activeChanged();
    void stateChanged();
    void contentChanged();
    void actionsChanged();
    void downloadChanged();
    void showWhyReleaseChanged();

private:
    void runLoad();
    void detach(asio::awaitable<void> work);
    void toast(QString title, std::optional<QString> detail, QString symbol);
    // Runs `command` on the library title with the container's catalogue and shows its notice:
    // `notice` of the answer, else `failureTitle` with the failure's sentence; a cancellation or a
    // page without a library title and a container shows nothing.
    template <class T>
    asio::awaitable<void> libraryCommand(std::function<asio::awaitable<T>(CatalogueServices&, base::Uuid)> command,
                                         std::function<Toast(T answer, const QString& title)> notice,
                                         QString failureTitle);
    void refreshState();
    void refreshContent();
    void refreshActions();
    void refreshSeasons();
    void refreshDownload();
    void watchBox();
    void setAdding(bool adding);
    void markInLibrary();
    const ui::EpisodeModel* findEpisode(const QString& id) const;

    // Whether the container's catalogue can be used: there is one, behind a service container.
    std::shared_ptr<CatalogueServices> catalogue() const;

    std::shared_ptr<TitleLibrary> m_library;
    std::shared_ptr<CatalogueServices> m_catalogue;
    std::shared_ptr<ui::Scheduler> m_scheduler;
    ScreenHost m_host;
    QPointer<WhyReleaseModel> m_whyRelease;
    QMetaObject::Connection m_boxGeneration;
    std::vector<QMetaObject::Connection> m_boxConnections;
    QPointer<ui::ProgressBox> m_box;
    QString m_id;
    bool m_isCatalogue = false;
    bool m_active = false;
    bool m_holdsTracker = false;

    std::optional<ui::TitleDetail> m_detail;
    std::set<std::int64_t> m_expanded;
    bool m_missing = false;
    std::optional<QString> m_libraryError;
    std::optional<BrowseDetails> m_browse;
    std::optional<QString> m_browseError;
    bool m_showWhyRelease = false;
    bool m_isAdding = false;

    State m_state = State::Loading;
    std::vector<TitleAction> m_actions;
    DownloadLine m_download;
    TitleSeasonListModel* m_seasons;
    ui::ShelfListModel* m_related;
    ValueListModel* m_actionList = nullptr;
    ValueListModel* m_providerList = nullptr;
    ValueListModel* m_castList = nullptr;
    ValueListModel* m_catalogueSeasonList = nullptr;
    ui::ViewTask m_load;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace pellora::app
