#pragma once
// How the application builds its one model at launch: on the sample catalogue with "mockData",
// otherwise over the service container and the real library (in fixture mode with an in-memory
// database and secret store, in demo mode with "demoSwarm"), falling back to the sample catalogue
// with a notice when the container can't be built. Main thread, once.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QDateTime>

#include "app/model/AppModel.hpp"
#include "core/records/AppDatabase.hpp"
#include "core/records/SecretStore.hpp"

namespace pellora::app {

// What the service container is built with.
struct ContainerOptions {
    bool demo = false;
    bool fixtures = false;
    // Given in fixture mode: an in-memory database and an empty in-memory secret store.
    std::optional<core::AppDatabase> database;
    std::shared_ptr<core::SecretStore> secrets;
};

// The container and the real library read through it.
struct LiveLibrary {
    std::shared_ptr<ui::LibraryDataSource> source;
    std::shared_ptr<AppModelServices> services;
};

// Builds the container and its library; throws when the container can't be built.
using BuildLiveLibrary = std::function<LiveLibrary(ContainerOptions options)>;

// Never fails. `now` dates the sample catalogue.
std::unique_ptr<AppModel> makeAppModel(AppModelEnvironment environment, const BuildLiveLibrary& buildLive,
                                       QDateTime now = QDateTime::currentDateTimeUtc());

// The notice of a launch that fell back to the sample catalogue.
Toast startupFailureToast();

// Installs the process's preferences: the file in the XDG config folder, with "-key value" pairs of
// the command line (the program's arguments after its name) as this run's overlay.
void installCommandLinePreferences(std::vector<std::string> arguments);

}  // namespace pellora::app
