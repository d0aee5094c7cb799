/*
 * Creates the Indexers and Metadata pane models as children of the given owner and hands each the
 * settings services found through the application model.
 */
#include "app/settings/SettingsPanesEntry.hpp"

#include "app/model/AppModel.hpp"
#include "app/settings/panes/IndexersPaneModel.hpp"
#include "app/settings/panes/MetadataPaneModel.hpp"

namespace pellora::app {

namespace {

std::shared_ptr<SettingsServices> settingsOf(const ScreenParts& parts) {
    // The model and its services are each checked before use; if either is missing the pane gets
    // null.
    return parts.model && parts.model->services() ? parts.model->services()->settings() : nullptr;
}

}  // namespace

QObject* makeIndexersPane(const ScreenParts& parts, QObject* owner) {
    auto* pane = new IndexersPaneModel(owner);
    pane->setServices(settingsOf(parts));
    return pane;
}

QObject* makeMetadataPane(const ScreenParts& parts, QObject* owner) {
    auto* pane = new MetadataPaneModel(owner);
    pane->setServices(settingsOf(parts));
    return pane;
}

}  // namespace pellora::app
