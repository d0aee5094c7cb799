/*
 * Decides at launch which library the model stands on, and still returns a model when building the
 * container throws. The preferences are settled first because the sample, fixture and demo choices
 * are all read from them, and the image address is overridden before the builder runs. An overlay
 * given to `installCommandLinePreferences` counts only if that ran before `makeAppModel`, which
 * reads the standard preferences when the environment brings none.
 */
#include "app/model/AppModelFactory.hpp"

#include "app/model/MockLibrary.hpp"
#include "base/Preferences.hpp"
#include "base/SettingKeys.hpp"
#include "base/XdgFolders.hpp"
#include "core/metadata/ImageConfiguration.hpp"
#include "ui/Localized.hpp"

namespace pellora::app {

namespace {

// The library copies the scheduler before the environment is moved into the model, so both run on
// the same one. The null services tell the model there is no container.
std::unique_ptr<AppModel> sampleModel(AppModelEnvironment environment, const QDateTime& now) {
    auto library = std::make_shared<MockLibrary>(now, environment.scheduler);
    return std::make_unique<AppModel>(std::move(library), nullptr, std::move(environment));
}

}  // namespace

Toast startupFailureToast() {
    Toast toast;
    toast.title = ui::localized("Couldn't open your library");
    toast.detail = ui::localized("Showing sample data instead.");
    toast.systemImage = QStringLiteral("exclamationmark.triangle");
    return toast;
}

std::unique_ptr<AppModel> makeAppModel(AppModelEnvironment environment, const BuildLiveLibrary& buildLive,
                                       QDateTime now) {
    // Filled in on the environment itself, so the model later receives the same preferences that
    // are read here.
    if (!environment.preferences) environment.preferences = base::Preferences::standard();
    const base::Preferences& preferences = *environment.preferences;
    if (preferences.value(base::SettingKeys::mockData)) return sampleModel(std::move(environment), now);
    // An unset or empty address leaves the image configuration as it is.
    if (const auto images = preferences.value(base::SettingKeys::tmdbImageBaseURL); images && !images->empty()) {
        core::ImageConfiguration::setOverride(*images);
    }

    std::optional<LiveLibrary> live;
    try {
        ContainerOptions options;
        options.fixtures = preferences.value(base::SettingKeys::tmdbFixtures);
        // Without fixtures both stay unset, and the builder receives no database and no secret
        // store.
        if (options.fixtures) {
            options.database = core::AppDatabase::inMemory();
            options.secrets = std::make_shared<core::InMemorySecretStore>();
        }
        options.demo = preferences.value(base::SettingKeys::demoSwarm);
        live = buildLive(std::move(options));
    } catch (...) {
        // The notice says what happened; the error itself has nothing more for the user.
    }
    // A throw leaves `live` empty, and a builder that returns with either half null counts as a
    // failure too. The environment hasn't been moved yet, so the sample model can still take it.
    if (!live || !live->source || !live->services) {
        auto model = sampleModel(std::move(environment), now);
        model->showToast(startupFailureToast(), AppModel::kStartupFailureSeconds);
        return model;
    }
    return std::make_unique<AppModel>(std::move(live->source), std::move(live->services), std::move(environment));
}

void installCommandLinePreferences(std::vector<std::string> arguments) {
    const auto file = base::currentXdgFolders().pelloraConfig() / "preferences.json";
    base::Preferences::setStandard(std::make_shared<base::Preferences>(file, std::move(arguments)));
}

}  // namespace pellora::app
