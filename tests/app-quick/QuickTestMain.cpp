// Runs the Qt Quick Tests of the application shell (tst_*.qml in this folder) under a real X
// server, with the application's QML modules (and the pictures' samples, Pellora.Previews) and one
// application model on the sample catalogue, its context and its commands; every window that takes
// focus takes the commands' shortcuts. The catalogue the screens ask (Calendar, the title pages, the
// add and person sheets) is the pictures' scripted one.
#include <cstdlib>
#include <filesystem>
#include <memory>

#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest/quicktest.h>
#include <QDateTime>
#include <QGuiApplication>
#include <QObject>
#include <QQmlEngine>
#include <QTemporaryDir>

#include "app/model/AppModel.hpp"
#include "app/model/MockLibrary.hpp"
#include "app/shell/AppCommands.hpp"
#include "app/shell/AppContext.hpp"
#include "base/Date.hpp"
#include "base/Preferences.hpp"
#include "base/SettingKeys.hpp"
#include "previews/SampleCatalogueData.hpp"
#include "previews/SampleServices.hpp"
#include "support/ScriptedCatalogueServices.hpp"
#include "ui/MainExecutor.hpp"
#include "ui/Scheduler.hpp"
#include "ui/design/Appearance.hpp"
#include "ui/window/UiSetup.hpp"

Q_IMPORT_QML_PLUGIN(Pellora_UiPlugin)
Q_IMPORT_QML_PLUGIN(Pellora_AppPlugin)
Q_IMPORT_QML_PLUGIN(Pellora_PreviewsPlugin)

class Setup : public QObject {
    Q_OBJECT
public Q_SLOTS:
    void applicationAvailable() {
        pellora::ui::installApplicationLook();
        m_context = std::make_unique<pellora::ui::MainContext>();
        const auto preferences = std::make_shared<pellora::base::Preferences>(
            std::filesystem::path(m_folder.path().toStdString()) / "preferences.json", std::vector<std::string>{});
        // The welcome guide was seen: it would cover each test file's window until closed.
        preferences->set(pellora::base::SettingKeys::hasSeenWelcome, true);
        // The look follows this store alone, so a test can switch it through a `Preference`.
        pellora::base::Preferences::setStandard(preferences);
        pellora::ui::AppearanceSettings::install(std::make_unique<pellora::ui::AppearanceSettings>(preferences, false));
        // The real clock, as in the program: the sheets' debounced searches run.
        auto scheduler = std::make_shared<pellora::ui::QtScheduler>();
        auto library = std::make_shared<pellora::app::MockLibrary>(QDateTime::currentDateTimeUtc(), scheduler);
        auto catalogue = std::make_shared<pellora::test::ScriptedCatalogueServices>(scheduler);
        catalogue->setMetadataKey(true);
        catalogue->calendar.set(pellora::previews::sampleCalendarEvents(pellora::base::currentDate()));
        catalogue->details.set(pellora::previews::sampleBrowseDetails(QStringLiteral("movie:9101")));
        catalogue->search.set(pellora::previews::sampleSearchResults());
        catalogue->filmography.set(pellora::previews::sampleFilmography());
        m_model = std::make_unique<pellora::app::AppModel>(
            std::move(library), std::make_shared<pellora::previews::SampleServices>(catalogue),
            pellora::app::AppModelEnvironment{.scheduler = scheduler, .preferences = preferences});
        m_app = std::make_unique<pellora::app::AppContext>(m_model.get(), preferences);
        pellora::app::AppContext::install(m_app.get());
        m_commands = std::make_unique<pellora::app::AppCommands>(m_model.get(), pellora::app::AppCommands::Handlers{});
        pellora::app::AppCommands::install(m_commands.get());
        QObject::connect(qGuiApp, &QGuiApplication::focusWindowChanged, m_commands.get(),
                         [commands = m_commands.get()](QWindow* window) { commands->attach(window); });
    }
    void qmlEngineAvailable(QQmlEngine* engine) { pellora::ui::prepareEngine(*engine); }
    void cleanupTestCase() {
        m_commands.reset();
        m_app.reset();
        m_model.reset();
    }

private:
    QTemporaryDir m_folder;
    std::unique_ptr<pellora::ui::MainContext> m_context;
    std::unique_ptr<pellora::app::AppModel> m_model;
    std::unique_ptr<pellora::app::AppContext> m_app;
    std::unique_ptr<pellora::app::AppCommands> m_commands;
};

int main(int argc, char** argv) {
    ::setenv("LC_ALL", "en_US.UTF-8", 1);
    ::setenv("PELLORA_TEST", "1", 1);
    Setup setup;
    return quick_test_main_with_setup(argc, argv, "pellora_app_quick", PELLORA_QUICK_TEST_DIR, &setup);
}

#include "QuickTestMain.moc"
