// Outside text is drawn as plain text and the QML engine loads nothing it was not asked to: a
// hostile title drawn by the shared views makes no request to a real loopback server and opens no
// file (watched through inotify), and the engine's guard refuses the addresses and requests that
// reach it directly.
#include <sys/inotify.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include "support/ScriptedHttpServer.hpp"
#include "support/TempDir.hpp"
#include "ui/images/ImagePipeline.hpp"
#include "ui/models/PosterListModel.hpp"
#include "ui/window/QmlEngineGuard.hpp"
#include "ui/window/UiSetup.hpp"

using namespace pellora;
using ui::QmlUrlUse;

namespace {

// Counts the opens of one file from the moment it is made.
class OpenWatch {
public:
    explicit OpenWatch(const std::filesystem::path& file)
        : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)),
          m_watch(::inotify_add_watch(m_fd, file.c_str(), IN_OPEN | IN_ACCESS)) {}
    ~OpenWatch() { ::close(m_fd); }
    OpenWatch(const OpenWatch&) = delete;
    OpenWatch& operator=(const OpenWatch&) = delete;

    bool watching() const { return m_fd >= 0 && m_watch >= 0; }
    int opens() {
        alignas(inotify_event) char buffer[4096];
        for (ssize_t n = 0; (n = ::read(m_fd, buffer, sizeof buffer)) > 0;) {
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                m_opens += (event->mask & (IN_OPEN | IN_ACCESS)) != 0 ? 1 : 0;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return m_opens;
    }

private:
    int m_fd;
    int m_watch;
    int m_opens = 0;
};

struct Hostile {
    test::TempDir folder;
    std::filesystem::path marker = folder / "marker.png";
    test::ScriptedHttpServer server{[](const std::string&) { return test::ScriptedHttpServer::response(404, "", ""); }};
    QString origin = QStringLiteral("http://127.0.0.1:%1").arg(server.port());
    QString markerUrl = QUrl::fromLocalFile(QString::fromStdString(marker.string())).toString();

    Hostile() { std::ofstream(marker) << "not an image"; }

    // Markup a metadata service or an indexer could send in a name, a tagline or a message.
    QString text() const {
        return QStringLiteral(
                   "<img src=\"%1/poster.png\"><img src=\"%2\"><a href=\"%1/\">link</a>"
                   "<font color=\"red\">Red</font><b>Bold</b>")
            .arg(origin, markerUrl);
    }
};

std::vector<QQuickItem*> allItems(QQuickItem* root) {
    std::vector<QQuickItem*> items;
    std::vector<QQuickItem*> pending{root};
    while (!pending.empty()) {
        QQuickItem* item = pending.back();
        pending.pop_back();
        items.push_back(item);
        for (QQuickItem* child : item->childItems()) pending.push_back(child);
    }
    return items;
}

// Shows the window and draws it, so every text is laid out and every image asked for.
void draw(QQuickWindow& window) {
    window.show();
    ASSERT_FALSE(window.grabWindow().isNull());
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(window.grabWindow().isNull());
}

}  // namespace

TEST(QmlEngineGuard, LetsThroughOnlyWhatTheProgramAsksFor) {
    const ui::QmlLoadScope scope{.imageProviders = {QStringLiteral("icon")},
                                 .shaderCache = QStringLiteral("/home/u/.cache/Pellora/_qt_QGfxShaderBuilder_6.4.2")};
    const test::TempDir folder;
    const QUrl ownPoster = ui::ImagePipeline::localFileUrl(folder / "poster.jpg");
    struct Case {
        const char* url;
        QmlUrlUse use;
        bool allowed;
    };
    const Case cases[] = {
        {"qrc:/Pellora/App/shell/MainWindow.qml", QmlUrlUse::code, true},
        {"file:///usr/lib/x86_64-linux-gnu/qt6/qml/QtQuick/qmldir", QmlUrlUse::code, true},
        {"http://127.0.0.1:9/Evil.qml", QmlUrlUse::code, false},
        {"https://example.com/evil.js", QmlUrlUse::code, false},
        {"", QmlUrlUse::value, true},
        {"qrc:/qt-project.org/imports/QtQuick/Controls/Fusion/images/arrow.png", QmlUrlUse::value, true},
        {"image://icon/play.fill?color=white", QmlUrlUse::value, true},
        {"image://other/x", QmlUrlUse::value, false},
        {"https://image.tmdb.org/t/p/w342/a.jpg", QmlUrlUse::value, true},
        {"file:///etc/passwd", QmlUrlUse::value, false},
        {"file:///proc/self/fd/0", QmlUrlUse::value, false},
        {"data:image/png;base64,AAAA", QmlUrlUse::value, false},
        {"ftp://example.com/a.png", QmlUrlUse::value, false},
        // The shaders Qt's graphical effects build for the program, and nothing else of that folder.
        {"file:///home/u/.cache/Pellora/_qt_QGfxShaderBuilder_6.4.2/d475.qsb", QmlUrlUse::value, true},
        {"file:///home/u/.cache/Pellora/_qt_QGfxShaderBuilder_6.4.2/notes.txt", QmlUrlUse::value, false},
        {"file:///home/u/.cache/Pellora/_qt_QGfxShaderBuilder_6.4.2/../../../../../etc/x.qsb", QmlUrlUse::value, false},
        {"file:///tmp/x.qsb", QmlUrlUse::value, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ui::qmlMayLoad(QUrl(QString::fromUtf8(c.url)), c.use, scope), c.allowed) << c.url;
    }
    EXPECT_TRUE(ui::qmlMayLoad(ownPoster, QmlUrlUse::value, scope));
}

// The shelves, the hero, the empty state and the error banner draw a hostile title as the
// characters it holds: nothing is fetched, no file is read, and the guard had nothing to refuse.
TEST(QmlEngineGuard, HostileTextInTheSharedViewsLoadsNothing) {
    Hostile hostile;
    OpenWatch opens(hostile.marker);
    ASSERT_TRUE(opens.watching());
    ui::QmlEngineGuard::clearRefusals();

    ui::PosterListModel posters;
    std::vector<ui::PosterItem> items;
    for (int i = 0; i < 3; ++i) {
        items.push_back(ui::PosterItem({.id = QStringLiteral("t%1").arg(i),
                                        .kind = ui::MediaKind::movie,
                                        .title = hostile.text(),
                                        .subtitle = hostile.text()}));
    }
    posters.setItems(items);

    QQmlEngine engine;
    ui::prepareEngine(engine);
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQuick
        import QtQuick.Window
        import Pellora.Ui
        Window {
            id: window
            property var posters: null
            property string hostile: ""
            width: 1000
            height: 1200
            Column {
                HeroHeader { width: 1000; title: window.hostile; eyebrow: window.hostile; metadata: [window.hostile]; overview: window.hostile }
                PosterGrid { width: 1000; height: 320; model: window.posters }
                EmptyStateView { width: 700; height: 260; title: window.hostile; message: window.hostile; tips: [window.hostile] }
                ErrorBanner { width: 700; title: window.hostile; message: window.hostile; details: window.hostile; hasDetails: true }
            }
        })",
                      QUrl(QStringLiteral("qrc:/tests/HostileViews.qml")));
    std::unique_ptr<QObject> object(component.createWithInitialProperties(
        {{QStringLiteral("posters"), QVariant::fromValue(&posters)}, {QStringLiteral("hostile"), hostile.text()}}));
    auto* window = qobject_cast<QQuickWindow*>(object.get());
    ASSERT_TRUE(window) << component.errorString().toStdString();
    draw(*window);

    int shown = 0;
    for (QQuickItem* item : allItems(window->contentItem())) {
        if (!item->property("text").toString().contains(QStringLiteral("<img"))) continue;
        const QVariant format = item->property("textFormat");
        if (!format.isValid()) continue;  // an edit: always plain
        ++shown;
        EXPECT_EQ(format.toInt(), 0) << item->metaObject()->className() << " draws outside text as markup";
    }
    EXPECT_GE(shown, 8);
    EXPECT_EQ(opens.opens(), 0) << "a file named in a title was read";
    EXPECT_EQ(hostile.server.requests(), 0) << "a host named in a title was asked";
    EXPECT_TRUE(ui::QmlEngineGuard::refusals().empty());
}

// What reaches the engine directly is refused there: a file that no part of the program made, a
// request of the engine's own, and code from a host.
TEST(QmlEngineGuard, RefusesFilesRequestsAndRemoteCode) {
    Hostile hostile;
    OpenWatch opens(hostile.marker);
    ASSERT_TRUE(opens.watching());
    ui::QmlEngineGuard::clearRefusals();

    QQmlEngine engine;
    ui::prepareEngine(engine);
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQuick
        import QtQuick.Window
        Window {
            id: window
            property string file: ""
            property string origin: ""
            width: 300
            height: 300
            Image { source: window.file }
            Image { objectName: "remote"; source: window.origin === "" ? "" : window.origin + "/backdrop.png" }
            Loader { source: window.origin + "/Evil.qml" }
        })",
                      QUrl(QStringLiteral("qrc:/tests/HostileAddresses.qml")));
    std::unique_ptr<QObject> object(component.createWithInitialProperties(
        {{QStringLiteral("file"), hostile.markerUrl}, {QStringLiteral("origin"), hostile.origin}}));
    auto* window = qobject_cast<QQuickWindow*>(object.get());
    ASSERT_TRUE(window) << component.errorString().toStdString();
    draw(*window);
    // The image reader thread asks its own manager, which refuses at once; the image then fails.
    auto* remote = window->findChild<QQuickItem*>(QStringLiteral("remote"));
    ASSERT_TRUE(remote);
    constexpr int kError = 3;  // Image.Error
    EXPECT_TRUE(QTest::qWaitFor([&] { return remote->property("status").toInt() == kError; }));

    EXPECT_EQ(opens.opens(), 0);
    EXPECT_EQ(hostile.server.requests(), 0);
    const std::vector<QString> refused = ui::QmlEngineGuard::refusals();
    const auto has = [&](const QString& line) {
        return std::find(refused.begin(), refused.end(), line) != refused.end();
    };
    EXPECT_TRUE(has(QStringLiteral("address file:"))) << refused.size();
    EXPECT_TRUE(has(QStringLiteral("request http://127.0.0.1")));
    EXPECT_TRUE(has(QStringLiteral("code http://127.0.0.1")));
}
