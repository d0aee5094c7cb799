/*
 * Carries out what views ask of the shell: opening its two windows, leaving for the desktop and
 * preparing views ahead of use. Windows and prepared components are made in the engine given to
 * setEngine, and until it is set both kinds of request do nothing. The windows are held by weak
 * pointers yet destroyed here, so releaseWindows has to run before the engine goes. Reaching the
 * desktop goes through the functions in m_desktop, whose answers may come after this object has
 * been destroyed.
 */
#include "app/shell/AppContext.hpp"

#include <memory>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include "app/model/AppModel.hpp"
#include "app/model/Toast.hpp"
#include "app/shell/Destinations.hpp"
#include "base/Error.hpp"
#include "base/Preferences.hpp"
#include "base/SettingKeys.hpp"
#include "ui/Localized.hpp"
#include "ui/TextConversion.hpp"
#include "ui/components/ComponentRules.hpp"
#include "ui/diagnostics/PerfLog.hpp"
#include "ui/window/BringToFront.hpp"
#include "ui/window/ComponentsAhead.hpp"

namespace pellora::app {

namespace {

QPointer<AppContext> g_installedContext;

// Calls done once: at once with false when there is no session bus, otherwise later from the event
// loop, with true if the reply was not an error. A caller must therefore not rely on anything that
// lives only as long as its own call.
void showWithFileManager(const QString& path, std::function<void(bool)> done) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)} << QString();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        done(false);
        return;
    }
    // After 5000 milliseconds without a reply the call ends as an error, so the fallback still
    // gets its turn.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [watcher, done = std::move(done)] {
        done(!watcher->isError());
        // Deleted later because this runs inside the watcher's own signal.
        watcher->deleteLater();
    });
}

}  // namespace

QUrl settingsWindowUrl() { return QUrl(QStringLiteral("qrc:/Pellora/App/settings/SettingsWindow.qml")); }
QUrl galleryWindowUrl() { return QUrl(QStringLiteral("qrc:/Pellora/App/shell/GalleryWindow.qml")); }

AppContext::Desktop AppContext::systemDesktop() {
    return {[](const QUrl& url) { return QDesktopServices::openUrl(url); }, &showWithFileManager};
}

AppContext::AppContext(AppModel* model, std::shared_ptr<base::Preferences> preferences, Desktop desktop,
                       QObject* parent)
    : ViewHost(model, parent), m_preferences(std::move(preferences)), m_desktop(std::move(desktop)) {}

AppContext::~AppContext() {
    // The weak pointers in m_windows would not delete the windows by themselves.
    releaseWindows();
    if (g_installedContext == this) g_installedContext = nullptr;
}

void AppContext::releaseWindows() {
    // A window already deleted elsewhere reads as null here, and deleting null does nothing.
    for (const QPointer<QQuickWindow>& window : std::as_const(m_windows)) delete window.data();
    m_windows.clear();
    m_ahead.reset();
}

void AppContext::prepareAhead(const std::vector<QString>& likelyTitles) {
    // While m_ahead exists a second call does nothing, which keeps the preparation and the signal
    // at the end from repeating. A call without an engine leaves no trace, so a later one can
    // still do the work.
    if (m_ahead || !m_engine) return;
    m_ahead = std::make_unique<ui::ComponentsAhead>(*m_engine);
    m_ahead->setStage(m_rehearsalStage);
    // The two views a person opens first from Home are also made once, and drawn out of sight,
    // each with a screen model of its own that goes once the rehearsals are done. The title page is
    // made for the titles a person is likely to open first, so what it draws is what theirs will.
    auto* rehearsals = new QObject(m_ahead.get());
    // The holder is a child of m_ahead, so the rehearsal models also go if everything is released
    // before idle arrives. The weak pointer covers an idle that comes after the holder is gone.
    connect(m_ahead.get(), &ui::ComponentsAhead::idle, this,
            [started = ui::PerfLog::Clock::now(), rehearsals = QPointer<QObject>(rehearsals)] {
                ui::PerfLog::record("views.ahead", ui::PerfLog::seconds(started));
                if (rehearsals) rehearsals->deleteLater();
            });
    const auto screen = [this, rehearsals](const QString& identity) {
        return QVariant::fromValue(makeScreenModel(identity, rehearsals));
    };
    std::vector<ui::ComponentsAhead::View> views;
    for (const QUrl& url : viewsAhead()) {
        ui::ComponentsAhead::View view{url, {}};
        if (url == destinationFor(SidebarItem::movies).url) {
            view.rehearsals = {{{QStringLiteral("screen"), screen(QStringLiteral("library.movie"))}}};
        } else if (url == playerCardUrl()) {
            // The player window's context cannot reuse this window's compiled shaders, but the
            // OpenGL driver keeps them on the disk, where the player's first frames find them:
            // drawn here once, the card's are compiled before the first Play, not during it.
            view.rehearsals = {playerCardRehearsal()};
        } else if (url == titlePageUrl()) {
            // Without a title, the page is made in its loading state.
            for (const QString& id : likelyTitles.empty() ? std::vector<QString>{QString()} : likelyTitles) {
                // Each title gets a screen model of its own: two likely titles make two
                // rehearsals.
                view.rehearsals.push_back(
                    {{QStringLiteral("screen"), screen(QStringLiteral("title"))}, {QStringLiteral("titleId"), id}});
            }
        }
        views.push_back(std::move(view));
    }
    m_ahead->prepare(views);
    Q_EMIT firstScreenDrawn();
}

void AppContext::setRehearsalStage(QQuickItem* stage) {
    // Remembered as well as passed on, so the stage may be set before or after prepareAhead.
    m_rehearsalStage = stage;
    if (m_ahead) m_ahead->setStage(stage);
}

void AppContext::install(AppContext* context) { g_installedContext = context; }

AppContext* AppContext::installed() { return g_installedContext.data(); }

AppContext* AppContext::create(QQmlEngine*, QJSEngine*) {
    AppContext* context = g_installedContext.data();
    if (context) QQmlEngine::setObjectOwnership(context, QQmlEngine::CppOwnership);
    return context;
}

void AppContext::setEngine(QQmlEngine* engine, std::function<void(QWindow*)> windowMade) {
    m_engine = engine;
    m_windowMade = std::move(windowMade);
}

void AppContext::openSettings(const QString& tab) {
    // The tab travels through the preferences, not the initial properties, because those don't
    // reach a window that is already open. An empty tab leaves the stored choice alone.
    if (!tab.isEmpty() && m_preferences) {
        try {
            m_preferences->set(base::SettingKeys::settingsTab, ui::utf8(tab));
        } catch (const base::Error&) {
            // Not written to the file; the value still holds for this run.
        }
    }
    const QString name = QStringLiteral("settings");
    QVariantMap properties{{QStringLiteral("host"), QVariant::fromValue(static_cast<QObject*>(this))}};
    // The panes' models are made with the window and go with it.
    std::vector<std::unique_ptr<QObject>> panes;
    // Initial properties count only when the window is created, so an existing window keeps its
    // models and no new ones are made. For "indexers" the model's identity is "settings.indexers"
    // and the property is "indexers".
    if (!window(name)) {
        for (const char* pane : {"indexers", "metadata"}) {
            const QString property = QString::fromLatin1(pane);
            panes.emplace_back(makeScreenModel(u"settings." + property, nullptr));
            properties.insert(property, QVariant::fromValue(panes.back().get()));
        }
    }
    showWindow(name, settingsWindowUrl(), properties);
    // Once the window exists it takes over the models as their parent. If it couldn't be made, the
    // unique pointers still own them and delete them on return.
    if (QQuickWindow* shown = window(name))
        for (std::unique_ptr<QObject>& pane : panes) pane.release()->setParent(shown);
}

void AppContext::openGallery() { showWindow(QStringLiteral("gallery"), galleryWindowUrl()); }

void AppContext::requestWelcome() { Q_EMIT showWelcome(); }

bool AppContext::openExternal(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    // Other schemes, such as file or mailto, are refused, and so is a web address without a host.
    if (!url.isValid() || (scheme != u"http" && scheme != u"https") || url.host().isEmpty()) return false;
    return m_desktop.openUrl && m_desktop.openUrl(url);
}

void AppContext::revealInFileManager(const QString& path) {
    // A relative path would depend on the process's working directory.
    if (path.isEmpty() || !QDir::isAbsolutePath(path)) return;
    const QString clean = QDir::cleanPath(path);
    // Without a file manager that shows the item, its folder is opened; only the folder, never the
    // file itself, which would start whatever plays it.
    const auto fallBack = [self = QPointer<AppContext>(this), clean] {
        if (!self) return;
        // For "/films/a.mkv" this is "/films"; a directory is opened itself. A file that no longer
        // exists isn't a directory, so its parent is used.
        const QString folder = QFileInfo(clean).isDir() ? clean : QFileInfo(clean).absolutePath();
        if (self->m_desktop.openUrl && self->m_desktop.openUrl(QUrl::fromLocalFile(folder))) return;
        if (!self->model()) return;
        Toast toast;
        toast.title = ui::localized("No file manager could show it");
        toast.detail = ui::localized("It is in %1.").arg(folder);
        toast.systemImage = QStringLiteral("folder");
        self->model()->showToast(std::move(toast), AppModel::kFeedbackSeconds);
    };
    if (!m_desktop.showItems) {
        fallBack();
        return;
    }
    m_desktop.showItems(clean, [fallBack](bool shown) {
        if (!shown) fallBack();
    });
}

void AppContext::quit() { QCoreApplication::quit(); }

QQuickWindow* AppContext::window(const QString& name) const { return m_windows.value(name).data(); }

void AppContext::showWindow(const QString& name, const QUrl& url, const QVariantMap& properties) {
    // Null both before the first use and after the window was deleted elsewhere; in either case a
    // new one is made and replaces the entry.
    QQuickWindow* window = m_windows.value(name).data();
    if (!window) {
        if (!m_engine) return;
        // A qrc address loads synchronously, so the component is ready, or has failed, by the next
        // line. The window made from it outlives this local component.
        QQmlComponent component(m_engine, url);
        QObject* made = component.createWithInitialProperties(properties);
        window = qobject_cast<QQuickWindow*>(made);
        if (!window) {
            // Reached when creation failed, where made is null, or when the root object is not a
            // window and has to be freed.
            delete made;
            qWarning("The %s window couldn't be made: %s", qPrintable(name), qPrintable(component.errorString()));
            return;
        }
        m_windows.insert(name, window);
        // Runs once for each window made, before it is brought forward, so shortcuts or other
        // hooks can be in place when it appears.
        if (m_windowMade) m_windowMade(window);
    }
    ui::bringToFront(*window);
}

}  // namespace pellora::app
