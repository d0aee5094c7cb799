// Views prepared ahead are compiled (and one rehearsed) before their first use, and a screen's drawn mark names the
// first frame that shows it, once.
#include <algorithm>
#include <atomic>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QPointer>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlError>
#include <QQmlIncubationController>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "support/TempDir.hpp"
#include "ui/diagnostics/PerfLog.hpp"
#include "ui/window/ComponentsAhead.hpp"
#include "ui/window/UiSetup.hpp"

using namespace pellora;

namespace {

QUrl writeQml(const test::TempDir& dir, const std::string& name, const std::string& text) {
    std::ofstream(dir / name) << text;
    return QUrl::fromLocalFile(QString::fromStdString((dir / name).string()));
}

}  // namespace

TEST(ComponentsAhead, CompilesEachViewOnceAndHoldsIt) {
    test::TempDir dir;
    const QUrl first = writeQml(dir, "First.qml", "import QtQuick\nItem { Rectangle { width: 4 } }\n");
    const QUrl second = writeQml(dir, "Second.qml", "import QtQuick\nText { text: \"second\" }\n");
    const QUrl broken = writeQml(dir, "Broken.qml", "import QtQuick\nItem { notAProperty: 1 }\n");
    const QUrl missing = QUrl::fromLocalFile(QString::fromStdString((dir / "Missing.qml").string()));
    QQmlEngine engine;
    ui::ComponentsAhead ahead(engine);
    QSignalSpy idle(&ahead, &ui::ComponentsAhead::idle);
    ahead.prepare({{first, {}},
                   {broken, {}},
                   {second, {QVariantMap{{QStringLiteral("text"), QStringLiteral("rehearsed")}}}},
                   {missing, {}},
                   {first, {}}});
    EXPECT_FALSE(ahead.isIdle());
    ASSERT_TRUE(idle.wait(10000));
    EXPECT_TRUE(ahead.isIdle());
    // The broken and missing ones are left to their first use, which reports them.
    EXPECT_EQ(ahead.ready(), (std::vector<QUrl>{first, second}));
    EXPECT_EQ(ahead.rehearsed(), 1);

    // Their first use finds them compiled: a synchronous load is ready at once.
    QQmlComponent use(&engine, second, QQmlComponent::PreferSynchronous);
    EXPECT_TRUE(use.isReady()) << use.errorString().toStdString();

    // Asked again, nothing is compiled again.
    ahead.prepare({{second, {}}});
    EXPECT_EQ(ahead.ready().size(), 2u);
}

// On a stage, each rehearsal (a view may have several) is drawn in the stage's window until it says
// it is drawn (or for two frames, without a `drawn`), and goes before the next one is made.
TEST(ComponentsAhead, DrawsEachRehearsalOnTheStageUntilItIsDrawnThenLetsItGo) {
    test::TempDir dir;
    // Drawn as soon as it is in a window.
    const QUrl saying = writeQml(dir, "Saying.qml", R"(
        import QtQuick
        Rectangle {
            readonly property bool drawn: Window.window !== null
            property string tag
            color: "red"
        })");
    const QUrl silent = writeQml(dir, "Silent.qml", "import QtQuick\nText { property string tag; text: tag }\n");
    QQmlEngine engine;
    QQuickWindow window;
    window.resize(120, 80);
    QQuickItem stage(window.contentItem());
    stage.setSize({120, 80});
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    ui::ComponentsAhead ahead(engine);
    ahead.setStage(&stage);
    std::vector<QPointer<QQuickItem>> staged;
    std::vector<QString> tags;
    QObject::connect(&stage, &QQuickItem::childrenChanged, [&] {
        for (QQuickItem* child : stage.childItems()) {
            if (std::find(staged.begin(), staged.end(), child) != staged.end()) continue;
            staged.emplace_back(child);
            tags.push_back(child->property("tag").toString());
            // One at a time, drawn at the stage's size, in its window (once it has been placed).
            EXPECT_EQ(stage.childItems().size(), 1);
            QMetaObject::invokeMethod(
                &stage,
                [&, placed = QPointer<QQuickItem>(child)] {
                    ASSERT_TRUE(placed);
                    EXPECT_EQ(placed->size(), stage.size());
                    EXPECT_EQ(placed->window(), &window);
                },
                Qt::QueuedConnection);
        }
    });
    QSignalSpy idle(&ahead, &ui::ComponentsAhead::idle);
    ahead.prepare({{saying,
                    {QVariantMap{{QStringLiteral("tag"), QStringLiteral("first")}},
                     QVariantMap{{QStringLiteral("tag"), QStringLiteral("second")}}}},
                   {silent, {QVariantMap{{QStringLiteral("tag"), QStringLiteral("silent")}}}}});
    ASSERT_TRUE(idle.wait(10000));
    EXPECT_EQ(tags,
              (std::vector<QString>{QStringLiteral("first"), QStringLiteral("second"), QStringLiteral("silent")}));
    EXPECT_EQ(ahead.rehearsed(), 3);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(stage.childItems().isEmpty());
    for (const QPointer<QQuickItem>& item : staged) EXPECT_TRUE(item.isNull());
}

// No rehearsal instance outlives the object that made it, wherever its making stood: what it was
// given (a screen model, owned beside it as the shell's are) may go right after it, as at quit, and
// a view left behind would evaluate its bindings against null. One stopped part-way goes without
// reporting the errors of bindings that its completion would have resolved.
TEST(ComponentsAhead, LeavesNoRehearsalBehindForWhatItWasGivenToOutlive) {
    test::TempDir dir;
    // `passed` tells `progress` once it is evaluated: a completion can be stopped there, with some
    // bindings live and the popup's reading the parent that only its completion gives it, out of a
    // window (as a sheet in a title page has).
    const QUrl bound = writeQml(dir, "Bound.qml", R"(
        import QtQuick
        import QtQuick.Templates as T
        Item {
            id: root
            required property QtObject model
            readonly property string shown: root.model.objectName
            T.Popup {
                parent: T.Overlay.overlay
                x: parent.width / 2
            }
            readonly property bool passed: { progress.objectName = "passed"; return true }
            Item {
                readonly property string inner: root.model.objectName
            }
        })");
    enum class Stage { completing, readyNotHandedOver, letGoDeferred };
    for (const auto& [stage, name] : {std::pair{Stage::completing, "completing its bindings"},
                                      std::pair{Stage::readyNotHandedOver, "ready, not yet handed over"},
                                      std::pair{Stage::letGoDeferred, "let go, its deletion deferred"}}) {
        SCOPED_TRACE(name);
        QQmlEngine engine;
        engine.setOutputWarningsToStandardError(false);
        QStringList warnings;
        QObject::connect(&engine, &QQmlEngine::warnings, [&warnings](const QList<QQmlError>& errors) {
            for (const QQmlError& error : errors) warnings << error.toString();
        });
        // Incubates only when the test says so.
        QQmlIncubationController incubation;
        engine.setIncubationController(&incubation);
        QObject progress;
        engine.rootContext()->setContextProperty(QStringLiteral("progress"), &progress);
        std::atomic<bool> incubating = true;
        if (stage == Stage::completing)
            QObject::connect(&progress, &QObject::objectNameChanged, [&incubating] { incubating = false; });

        auto ahead = std::make_unique<ui::ComponentsAhead>(engine);
        auto* model = new QObject(ahead.get());
        model->setObjectName(QStringLiteral("model"));
        ahead->prepare({{bound, {QVariantMap{{QStringLiteral("model"), QVariant::fromValue(model)}}}}});
        // Compiled on the type loader's thread, the rehearsal then waits for the controller.
        ASSERT_TRUE(QTest::qWaitFor([&incubation] { return incubation.incubatingObjectCount() > 0; }, 10000));
        // Stopped part-way through its bindings, or made to the end, its hand-over queued.
        incubation.incubateWhile(&incubating);
        ASSERT_EQ(incubation.incubatingObjectCount(), stage == Stage::completing ? 1 : 0);
        // Handed over without a stage, it is let go, its deletion deferred.
        if (stage == Stage::letGoDeferred) QCoreApplication::sendPostedEvents(ahead.get(), QEvent::MetaCall);
        EXPECT_EQ(ahead->isIdle(), stage == Stage::letGoDeferred);

        QPointer<QObject> given(model);
        ahead.reset();
        EXPECT_TRUE(given.isNull());
        EXPECT_TRUE(warnings.isEmpty()) << warnings.join(u'\n').toStdString();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST(DrawnMark, MarksTheFirstFrameThatShowsItsStateOnce) {
    std::vector<std::string> lines;
    ui::PerfLog::setEnabledForTesting(true);
    ui::PerfLog::setSinkForTesting([&lines](std::string_view line) { lines.emplace_back(line); });
    {
        QQmlEngine engine;
        ui::prepareEngine(engine);
        QQmlComponent component(&engine);
        component.setData(R"(
            import QtQuick
            import QtQuick.Window
            import Pellora.Ui
            Window {
                id: root
                property alias ready: mark.ready
                property alias mark: mark
                property int drawnCount: 0
                width: 100
                height: 100
                DrawnMark {
                    id: mark
                    label: "screen.drawn"
                    onDrawn: root.drawnCount += 1
                }
            })",
                          QUrl(QStringLiteral("qrc:/tests/DrawnMark.qml")));
        std::unique_ptr<QObject> object(component.create());
        auto* window = qobject_cast<QQuickWindow*>(object.get());
        ASSERT_TRUE(window) << component.errorString().toStdString();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        QSignalSpy swapped(window, &QQuickWindow::frameSwapped);
        window->update();
        ASSERT_TRUE(swapped.wait(10000));
        // Frames of the state before do not count.
        EXPECT_TRUE(lines.empty());

        auto* mark = object->property("mark").value<QObject*>();
        ASSERT_TRUE(mark);
        QSignalSpy drawn(mark, SIGNAL(drawn()));
        window->setProperty("ready", true);
        ASSERT_TRUE(drawn.wait(10000));
        EXPECT_EQ(lines, (std::vector<std::string>{"perf screen.drawn"}));
        EXPECT_TRUE(mark->property("done").toBool());

        // Shown again later, it has already been drawn.
        window->setProperty("ready", false);
        window->setProperty("ready", true);
        window->update();
        ASSERT_TRUE(swapped.wait(10000));
        QCoreApplication::processEvents();
        EXPECT_EQ(lines.size(), 1u);
        EXPECT_EQ(object->property("drawnCount").toInt(), 1);
    }
    ui::PerfLog::setSinkForTesting({});
    ui::PerfLog::setEnabledForTesting(std::nullopt);
}
