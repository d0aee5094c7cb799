// Runs the Qt Quick Tests of the shared views (tst_*.qml in this folder) on the offscreen
// platform, with the compiled-in Pellora.Ui module and its icon provider, and the previews' sample
// catalogue (Pellora.Previews) to fill them.
#include <cstdlib>

#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest/quicktest.h>
#include <QObject>
#include <QQmlEngine>

#include "ui/MainExecutor.hpp"
#include "ui/window/UiSetup.hpp"

Q_IMPORT_QML_PLUGIN(Pellora_UiPlugin)
Q_IMPORT_QML_PLUGIN(Pellora_PreviewsPlugin)

class Setup : public QObject {
    Q_OBJECT
public Q_SLOTS:
    void applicationAvailable() {
        pellora::ui::installApplicationLook();
        m_context = std::make_unique<pellora::ui::MainContext>();
    }
    void qmlEngineAvailable(QQmlEngine* engine) { pellora::ui::prepareEngine(*engine); }

private:
    std::unique_ptr<pellora::ui::MainContext> m_context;
};

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("LC_ALL", "en_US.UTF-8", 1);
    ::setenv("PELLORA_TEST", "1", 1);
    Setup setup;
    return quick_test_main_with_setup(argc, argv, "pellora_ui_quick", PELLORA_QUICK_TEST_DIR, &setup);
}

#include "QuickTestMain.moc"
