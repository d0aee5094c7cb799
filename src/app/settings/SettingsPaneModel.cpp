/*
 * Holds the services shared by the settings panes and runs their background work. Both setters end
 * in setServices, which does nothing when the same object is set again.
 */
#include "app/settings/SettingsPaneModel.hpp"

#include <asio/strand.hpp>

#include "base/async/Task.hpp"
#include "ui/MainExecutor.hpp"
#include "ui/ShownText.hpp"
#include "ui/TextConversion.hpp"

namespace pellora::app {

ResultLineValue resultLine(const std::optional<ConnectionResult>& result, bool isTesting) {
    if (isTesting) return {.testing = true};
    if (!result) return {};
    return {.present = true, .ok = result->ok, .message = ui::redactedForDisplay(ui::qtext(result->message))};
}

SettingsPaneModel::SettingsPaneModel(QObject* parent) : QObject(parent) {}

void SettingsPaneModel::setServicesObject(SettingsServices* services) {
    if (m_services.get() == services) return;
    // Not owned: the object belongs to QML and outlives this model.
    setServices(services ? std::shared_ptr<SettingsServices>(services, [](SettingsServices*) {}) : nullptr);
}

void SettingsPaneModel::setServices(std::shared_ptr<SettingsServices> services) {
    if (services == m_services) return;
    // Stored before anyone is told, so signal receivers and then the subclass hook already read
    // the new services.
    m_services = std::move(services);
    Q_EMIT servicesChanged();
    servicesDidChange();
}

void SettingsPaneModel::detach(asio::awaitable<void> work) {
    // The lambda captures nothing and takes the work as a parameter, which the coroutine keeps
    // alive after this closure is gone.
    auto guarded = [](asio::awaitable<void> body) -> asio::awaitable<void> {
        try {
            co_await std::move(body);
        } catch (...) {
            // Each body reports its own failures; nothing is left to tell.
        }
    };
    base::spawnTask(asio::make_strand(ui::mainExecutor()), guarded(std::move(work)));
}

}  // namespace pellora::app
