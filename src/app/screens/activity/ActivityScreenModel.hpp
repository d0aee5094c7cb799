#pragma once
// The activity screen: the loaded activity split into "In Progress", "Earlier Today" and "Earlier",
// the notice for the first failed item with "Try Again", a reload on every library change and on
// every change of the stored torrents' states (never on progress alone). `ActivityRowModel` words
// one row from its item and the tracker's live box; `DownloadRowMenuModel` pauses, resumes, shows
// and cancels a torrent by info hash. Main thread only; their tasks run on the main executor and
// end with the object.

#include <memory>
#include <optional>
#include <vector>

#include <qqmlintegration.h>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimeZone>
#include <QVariant>

#include "app/model/ActivityFeed.hpp"
#include "app/model/ActivityServices.hpp"
#include "app/model/LibraryTitles.hpp"
#include "app/model/ScreenHost.hpp"
#include "app/screens/activity/ActivityRules.hpp"
#include "ui/ViewTask.hpp"
#include "ui/models/ActivityListModel.hpp"

namespace pellora::app {

class ActivityScreenModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the activity screen's entry")
    // On screen: the loads and the watcher run only then.
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged FINAL)
    Q_PROPERTY(Content content READ content NOTIFY sectionsChanged FINAL)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY sectionsChanged FINAL)
    // The rows of "In Progress", "Earlier Today" and "Earlier" in one keyed list, each naming its
    // section, for the one lazily built list of the screen.
    Q_PROPERTY(pellora::ui::ActivityListModel* rows READ rows CONSTANT FINAL)
    Q_PROPERTY(int inProgressCount READ inProgressCount NOTIFY sectionsChanged FINAL)
    Q_PROPERTY(int todayCount READ todayCount NOTIFY sectionsChanged FINAL)
    Q_PROPERTY(int earlierCount READ earlierCount NOTIFY sectionsChanged FINAL)
    Q_PROPERTY(bool showsFailure READ showsFailure NOTIFY failureChanged FINAL)
    Q_PROPERTY(QString failureTitle READ failureTitle NOTIFY failureChanged FINAL)
    Q_PROPERTY(QString failureMessage READ failureMessage NOTIFY failureChanged FINAL)
    Q_PROPERTY(QString failureDetails READ failureDetails NOTIFY failureChanged FINAL)
    Q_PROPERTY(bool canRetry READ canRetry CONSTANT FINAL)
    Q_PROPERTY(bool hasServices READ hasServices CONSTANT FINAL)
public:
    enum class Content { Loading, Empty, List };
    Q_ENUM(Content)
    static constexpr double kToastSeconds = 3.6;

    // `services` none: the rows' menus and "Try Again" do nothing.
    ActivityScreenModel(std::shared_ptr<LibraryTitles> titles, std::shared_ptr<ActivityFeed> feed,
                        std::shared_ptr<ActivityServices> services, ScreenHost host, QObject* parent = nullptr);
    ~ActivityScreenModel() override;

    // What the rows and their menus reach through the screen.
    ui::DownloadTracker* tracker() const { return m_feed->tracker(); }
    const std::shared_ptr<ActivityServices>& services() const { return m_services; }
    const ScreenHost& host() const { return m_host; }
    bool active() const { return m_active; }
    void setActive(bool active);
    // The calendar day "today" is judged in, and its clock; the local zone and the wall clock
    // unless a test sets them.
    void setTimeZone(QTimeZone zone);
    void setNow(std::function<QDateTime()> now);

    Content content() const { return m_content; }
    QString subtitle() const;
    const ActivitySections& sections() const { return m_sections; }
    ui::ActivityListModel* rows() const { return m_rows; }
    int inProgressCount() const { return static_cast<int>(m_sections.inProgress.size()); }
    int todayCount() const { return static_cast<int>(m_sections.today.size()); }
    int earlierCount() const { return static_cast<int>(m_sections.earlier.size()); }
    bool showsFailure() const;
    QString failureTitle() const;
    QString failureMessage() const;
    QString failureDetails() const;
    bool canRetry() const { return hasServices(); }
    bool hasServices() const { return m_feed->hasServices(); }
    // The item shown under an id, from the last load.
    const ui::ActivityItem* item(const QString& id) const;
    QDateTime now() const;

    Q_INVOKABLE void dismissFailure();
    Q_INVOKABLE void retryFailedItem();
    Q_INVOKABLE void browseLibrary();
    Q_INVOKABLE void open(const QString& titleID);
    // "Watch" on a downloading row.
    Q_INVOKABLE void watch(const QString& id);
    // A row menu's "Show in File Manager".
    Q_INVOKABLE void reveal(const QString& path);

Q_SIGNALS:
    void activeChanged();
    void sectionsChanged();
    void failureChanged();

private:
    void apply();
    void restartTasks();
    asio::awaitable<void> refreshActivity();
    asio::awaitable<void> watchTorrentRows();
    asio::awaitable<void> retry(ui::ActivityItem item, base::Uuid titleID);

    std::shared_ptr<LibraryTitles> m_titles;
    std::shared_ptr<ActivityFeed> m_feed;
    std::shared_ptr<ActivityServices> m_services;
    ScreenHost m_host;
    bool m_active = false;
    QTimeZone m_zone = QTimeZone::systemTimeZone();
    std::function<QDateTime()> m_now;
    Content m_content = Content::Loading;
    ActivitySections m_sections;
    bool m_dismissedFailure = false;
    ui::ActivityListModel* m_rows;
    std::vector<QMetaObject::Connection> m_connections;
    ui::ViewTask m_refresh;
    ui::ViewTask m_watcher;
};

// One row's display, from its item on the screen and the tracker's box under the item's id.
class ActivityRowModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(pellora::app::ActivityScreenModel* screen READ screen WRITE setScreen NOTIFY inputsChanged FINAL)
    Q_PROPERTY(QString itemId READ itemId WRITE setItemId NOTIFY inputsChanged FINAL)
    // The width of the bar's track, which the fill is worked out against.
    Q_PROPERTY(double trackWidth READ trackWidth WRITE setTrackWidth NOTIFY inputsChanged FINAL)
    Q_PROPERTY(QString markerSymbol READ markerSymbol NOTIFY displayChanged FINAL)
    // 0 accent, 1 green, 2 orange.
    Q_PROPERTY(int markerTone READ markerTone NOTIFY displayChanged FINAL)
    Q_PROPERTY(QString statusText READ statusText NOTIFY displayChanged FINAL)
    Q_PROPERTY(bool statusIsGreen READ statusIsGreen NOTIFY displayChanged FINAL)
    // 0 none, 1 determinate, 2 indeterminate.
    Q_PROPERTY(int bar READ bar NOTIFY displayChanged FINAL)
    Q_PROPERTY(double fraction READ fraction NOTIFY displayChanged FINAL)
    // The fill of the bar on the track: it follows the live fraction as well as the track's width.
    Q_PROPERTY(double fillWidth READ fillWidth NOTIFY fillWidthChanged FINAL)
    Q_PROPERTY(bool showsQuality READ showsQuality NOTIFY displayChanged FINAL)
    Q_PROPERTY(bool showsWatch READ showsWatch NOTIFY displayChanged FINAL)
    Q_PROPERTY(bool watchEnabled READ watchEnabled NOTIFY displayChanged FINAL)
    Q_PROPERTY(QString watchHint READ watchHint NOTIFY displayChanged FINAL)
    Q_PROPERTY(QString pillText READ pillText NOTIFY displayChanged FINAL)
    Q_PROPERTY(QString pillSymbol READ pillSymbol NOTIFY displayChanged FINAL)
    Q_PROPERTY(int pillKind READ pillKind NOTIFY displayChanged FINAL)
    Q_PROPERTY(bool showsMenu READ showsMenu NOTIFY displayChanged FINAL)
public:
    explicit ActivityRowModel(QObject* parent = nullptr);

    ActivityScreenModel* screen() const { return m_screen; }
    void setScreen(ActivityScreenModel* screen);
    const QString& itemId() const { return m_itemId; }
    void setItemId(const QString& id);
    double trackWidth() const { return m_trackWidth; }
    void setTrackWidth(double width);
    const ActivityRowDisplay& display() const { return m_display; }

    QString markerSymbol() const { return m_display.markerSymbol; }
    int markerTone() const { return static_cast<int>(m_display.markerTone); }
    QString statusText() const { return m_display.statusText; }
    bool statusIsGreen() const { return m_display.statusIsGreen; }
    int bar() const { return static_cast<int>(m_display.bar); }
    double fraction() const { return m_display.fraction; }
    bool showsQuality() const { return m_display.showsQuality; }
    bool showsWatch() const { return m_display.showsWatch; }
    bool watchEnabled() const { return m_display.watchEnabled; }
    QString watchHint() const { return m_display.watchHint; }
    QString pillText() const { return m_display.pillText; }
    QString pillSymbol() const { return m_display.pillSymbol; }
    int pillKind() const { return static_cast<int>(m_display.pillKind); }
    bool showsMenu() const { return m_display.showsWatch && m_screen && m_screen->hasServices(); }

    double fillWidth() const { return m_fillWidth; }

Q_SIGNALS:
    void inputsChanged();
    void displayChanged();
    void fillWidthChanged();

private:
    void rebind();
    void refresh();
    void refreshFill();

    QPointer<ActivityScreenModel> m_screen;
    QString m_itemId;
    double m_trackWidth = 0;
    double m_fillWidth = 0;
    QPointer<ui::ProgressBox> m_box;
    ActivityRowDisplay m_display;
    std::vector<QMetaObject::Connection> m_connections;
};

// The "More actions" menu of a downloading row.
class DownloadRowMenuModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(pellora::app::ActivityScreenModel* screen READ screen WRITE setScreen NOTIFY screenChanged FINAL)
    Q_PROPERTY(QString infoHash READ infoHash WRITE setInfoHash NOTIFY infoHashChanged FINAL)
    Q_PROPERTY(bool isPaused READ isPaused NOTIFY isPausedChanged FINAL)
public:
    static constexpr double kToastSeconds = 3.6;

    explicit DownloadRowMenuModel(QObject* parent = nullptr);

    ActivityScreenModel* screen() const { return m_screen; }
    void setScreen(ActivityScreenModel* screen);
    const QString& infoHash() const { return m_infoHash; }
    void setInfoHash(const QString& infoHash);
    bool isPaused() const { return m_isPaused; }

    // The menu opened: reads whether the torrent is paused.
    Q_INVOKABLE void refreshPauseState();
    Q_INVOKABLE void pauseOrResume();
    Q_INVOKABLE void showInFileManager();
    Q_INVOKABLE void cancelDownload();

Q_SIGNALS:
    void screenChanged();
    void infoHashChanged();
    void isPausedChanged();
    // The folder to show in the file manager.
    void revealRequested(const QString& path);

private:
    std::shared_ptr<ActivityServices> services() const;
    void setPaused(bool paused);
    void toast(const QString& title, std::optional<QString> detail, const QString& symbol);
    asio::awaitable<void> readPauseState(std::shared_ptr<ActivityServices> services, std::string hash);
    asio::awaitable<void> runPauseOrResume(std::shared_ptr<ActivityServices> services, std::string hash, bool pause);
    asio::awaitable<void> runShow(std::shared_ptr<ActivityServices> services, std::string hash);
    asio::awaitable<void> runCancel(std::shared_ptr<ActivityServices> services, std::string hash);

    QPointer<ActivityScreenModel> m_screen;
    QString m_infoHash;
    bool m_isPaused = false;
    ui::ViewTask m_status;
};

}  // namespace pellora::app
