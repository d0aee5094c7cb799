#pragma once
// What every window's QML reaches the application through, one instance per process: the one
// application model with its download tracker and lifecycle watcher, the settings and gallery
// windows (one of each, made on first use and brought forward after), the request to show the
// welcome guide again, and the two ways out to the desktop: an http or https address in the
// browser, a file shown in the file manager. Main thread only.

#include <functional>
#include <memory>

#include <qqmlintegration.h>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include "app/model/AppModel.hpp"
#include "base/Date.hpp"

class QQmlEngine;
class QJSEngine;
class QQuickWindow;
class QWindow;

namespace pellora::base {
class Preferences;
}

namespace pellora::app {

class AddTitleSheetModel;
class CalendarScreenModel;
class CatalogueServices;
class DiscoverScreenModel;

class AppContext final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(pellora::app::AppModel* model READ model CONSTANT)
    Q_PROPERTY(pellora::ui::DownloadTracker* tracker READ tracker CONSTANT)
    Q_PROPERTY(pellora::ui::AppLifecycle* lifecycle READ lifecycle CONSTANT)
    // What the settings window shows.
    Q_PROPERTY(QUrl settingsViewUrl READ settingsViewUrl CONSTANT)
public:
    // The desktop behind the two ways out; tests hand in their own. `showItems` asks the file
    // manager to show a file and reports whether it answered.
    struct Desktop {
        std::function<bool(const QUrl&)> openUrl;
        std::function<void(const QString& path, std::function<void(bool shown)> done)> showItems;
    };
    static Desktop systemDesktop();

    AppContext(AppModel* model, std::shared_ptr<base::Preferences> preferences, Desktop desktop = systemDesktop(),
               QObject* parent = nullptr);
    ~AppContext() override;

    static void install(AppContext* context);
    static AppContext* installed();
    static AppContext* create(QQmlEngine*, QJSEngine*);

    AppModel* model() const { return m_model; }
    ui::DownloadTracker* tracker() const { return m_model ? m_model->tracker() : nullptr; }
    ui::AppLifecycle* lifecycle() const { return m_model ? m_model->lifecycle() : nullptr; }
    const std::shared_ptr<base::Preferences>& preferences() const { return m_preferences; }
    QUrl settingsViewUrl() const;

    // The engine the windows are made in, and what happens to each window once it is made.
    void setEngine(QQmlEngine* engine, std::function<void(QWindow*)> windowMade = {});

    // Writes `tab` to "settings.tab" unless it is empty, then opens the settings window or brings
    // it forward.
    Q_INVOKABLE void openSettings(const QString& tab = QString());
    Q_INVOKABLE void openGallery();
    // Asks every root view to show the welcome guide.
    Q_INVOKABLE void requestWelcome();
    // Opens an http or https address with a host in the desktop's browser; false for anything else.
    Q_INVOKABLE bool openExternal(const QUrl& url);
    // Shows an absolute path in the file manager, else opens it when it is a folder.
    Q_INVOKABLE void revealInFileManager(const QString& path);
    Q_INVOKABLE void quit();

    // The catalogue the screens use: the container's, else the one set here (none: the screens show
    // their no-key states), and the clock the calendar reads "today" from.
    std::shared_ptr<CatalogueServices> catalogue() const;
    void setCatalogue(std::shared_ptr<CatalogueServices> catalogue);
    void setClock(base::DateSource now);

    // The catalogue screens' view models over the model and `catalogue()`, owned by `owner` (the
    // screen's item, so each screen has its own and it goes with the screen).
    Q_INVOKABLE pellora::app::DiscoverScreenModel* makeDiscoverScreen(QObject* owner);
    Q_INVOKABLE pellora::app::CalendarScreenModel* makeCalendarScreen(QObject* owner);
    Q_INVOKABLE pellora::app::AddTitleSheetModel* makeAddTitleSheet(QObject* owner);

    // Destroys the windows made so far, before their engine goes.
    void releaseWindows();

    // The window made for "settings" or "gallery", or null before its first use.
    QQuickWindow* window(const QString& name) const;

Q_SIGNALS:
    void showWelcome();

private:
    void showWindow(const QString& name, const QUrl& url);

    QPointer<AppModel> m_model;
    std::shared_ptr<base::Preferences> m_preferences;
    Desktop m_desktop;
    QPointer<QQmlEngine> m_engine;
    std::function<void(QWindow*)> m_windowMade;
    QHash<QString, QPointer<QQuickWindow>> m_windows;
    std::shared_ptr<CatalogueServices> m_catalogue;
    base::DateSource m_now = base::currentDate;
};

// The settings and gallery windows' QML.
QUrl settingsWindowUrl();
QUrl galleryWindowUrl();

}  // namespace pellora::app
