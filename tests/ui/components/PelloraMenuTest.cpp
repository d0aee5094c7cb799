// A menu with rows, taken down with its view while the view is still being made a piece at a time,
// leaves nothing counted as half made: Qt 6.4 would otherwise hold back every later binding error
// and warn at the engine's end of items still being created.
#include <memory>
#include <string>
#include <vector>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlIncubationController>
#include <QScopeGuard>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ui/window/UiSetup.hpp"

using namespace pellora;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

std::vector<std::string> g_menuWarnings;

// Drives the engine's incubations by hand, the least step at a time.
class SteppedIncubation : public QQmlIncubationController {
public:
    void step() { incubateFor(0); }
};

}  // namespace

TEST(PelloraMenu, TakenDownAtAnyMomentOfItsMakingItLeavesNothingHalfMade) {
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
            if (type == QtWarningMsg) g_menuWarnings.push_back(text.toStdString());
        });
    const auto restore = qScopeGuard([previous] { qInstallMessageHandler(previous); });
    bool finished = false;
    for (int steps = 0; !finished && steps < 2000; steps += 5) {
        SCOPED_TRACE("taken down after " + std::to_string(steps) + " steps");
        g_menuWarnings.clear();
        {
            SteppedIncubation incubation;
            QQmlEngine engine;
            ui::prepareEngine(engine);
            engine.setIncubationController(&incubation);
            QQmlComponent component(&engine);
            // Rows declared in the menu and rows a Repeater makes, as the views' menus have them.
            component.setData(R"(
                import QtQuick
                import Pellora.Ui
                Loader {
                    asynchronous: true
                    sourceComponent: Column {
                        Repeater {
                            model: 3
                            Item {
                                width: 100
                                height: 20
                                PelloraMenu {
                                    PelloraMenuItem { text: "Play" }
                                    PelloraMenuSeparator {}
                                    Repeater { model: 2; PelloraMenuItem { text: "Choice" } }
                                }
                            }
                        }
                    }
                })",
                              QUrl(QStringLiteral("qrc:/tests/PelloraMenu.qml")));
            std::unique_ptr<QObject> view(component.create());
            ASSERT_TRUE(view) << component.errorString().toStdString();
            for (int i = 0; i < steps && incubation.incubatingObjectCount() > 0; ++i) incubation.step();
            finished = incubation.incubatingObjectCount() == 0;
            view.reset();
        }
        EXPECT_THAT(g_menuWarnings, Not(Contains(HasSubstr("in the process of being created"))));
    }
    EXPECT_TRUE(finished) << "the view was never made to its end";
}
