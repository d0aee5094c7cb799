#pragma once
// What the shell's QML reaches the application through, one instance per process, and the host
// it hands every view: the one application model with its download tracker and lifecycle watcher,
// the settings and gallery windows (one of each, made on first use and brought forward after), the
// request to show the welcome guide again, the two ways out to the desktop (an http or https
// address in the browser, a file shown in the file manager) and the screen models it builds with
// their services injected. Main thread only.

#include <functional>
#include <memory>

#include <qqmlintegration.h>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include "app/model/AppModel.hpp"
#include "app/model/ViewHost.hpp"
#include "base/Date.hpp"

class QQmlEngine;
class QJSEngine;
class QQuickItem;
class QQuickWindow;
class QWindow;

namespace pellora::base {
class Preferences;
}

namespace pellora::ui {
class ComponentsAhead;
}

namespace pellora::app {

class CatalogueServices;

class AppContext final : public pellora::app::ViewHost {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(pellora::ui::DownloadTracker* tracker READ tracker CONSTANT)
    Q_PROPERTY(pellora::ui::AppLifecycle* lifecycle READ lifecycle CONSTANT)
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

    ui::DownloadTracker* tracker() const { return model() ? model()->tracker() : nullptr; }
    ui::AppLifecycle* lifecycle() const { return model() ? model()->lifecycle() : nullptr; }
    const std::shared_ptr<base::Preferences>& preferences() const { return m_preferences; }

    // The engine the windows are made in, and what happens to each window once it is made.
    void setEngine(QQmlEngine* engine, std::function<void(QWindow*)> windowMade = {});

    void openSettings(const QString& tab = QString()) override;
    void openGallery() override;
    void requestWelcome() override;
    bool openExternal(const QUrl& url) override;
    void revealInFileManager(const QString& path) override;
    void prepareAhead(const std::vector<QString>& likelyTitles) override;
    // Where the views prepared ahead are drawn once, out of sight: an item of the main window.
    Q_INVOKABLE void setRehearsalStage(QQuickItem* stage);
    Q_INVOKABLE void quit();

    // The catalogue the screens use: the container's, else the one set here (none: the screens show
    // their no-key states), and the clock the calendar reads "today" from.
    std::shared_ptr<CatalogueServices> catalogue() const;
    void setCatalogue(std::shared_ptr<CatalogueServices> catalogue);
    void setClock(base::DateSource now);

    // The view model of the view with this identity ("home", "discover", …), made by the entry
    // beside the view from the services it needs and owned by `owner`, or null for a view that
    // takes its host. Each showing of a view gets its own.
    Q_INVOKABLE QObject* makeScreenModel(const QString& identity, QObject* owner);
    // Makes a screen model go with the item that shows it.
    Q_INVOKABLE void keepWith(QObject* screenModel, QObject* item) const;

    // Destroys the windows made so far and the components prepared ahead, before their engine goes.
    void releaseWindows();

    // The window made for "settings" or "gallery", or null before its first use.
    QQuickWindow* window(const QString& name) const;

Q_SIGNALS:
    void showWelcome();
    // Once, when the first screen has drawn its content and the views ahead are being prepared:
    // what only a later step needs (the player's library) may load from here on.
    void firstScreenDrawn();

private:
    // Makes the window on first use, with these initial properties, then brings it forward.
    void showWindow(const QString& name, const QUrl& url, const QVariantMap& properties = {});

    std::shared_ptr<base::Preferences> m_preferences;
    Desktop m_desktop;
    QPointer<QQmlEngine> m_engine;
    std::function<void(QWindow*)> m_windowMade;
    QHash<QString, QPointer<QQuickWindow>> m_windows;
    std::unique_ptr<ui::ComponentsAhead> m_ahead;
    QPointer<QQuickItem> m_rehearsalStage;
    std::shared_ptr<CatalogueServices> m_catalogue;
    base::DateSource m_now = base::currentDate;
};

// The settings and gallery windows' QML.
QUrl settingsWindowUrl();
QUrl galleryWindowUrl();

}  // namespace pellora::app
