/*
 * Builds the activity screen's model for the given owner from the parts, passing null services
 * when there is no application model or that model has no services of its own.
 */
#include "app/screens/activity/ActivityScreenEntry.hpp"

#include "app/model/AppModel.hpp"
#include "app/model/AppModelFaces.hpp"
#include "app/screens/activity/ActivityScreenModel.hpp"

namespace pellora::app {

QObject* makeActivityScreen(const ScreenParts& parts, QObject* owner) {
    std::shared_ptr<ActivityServices> services =
        parts.model && parts.model->services() ? parts.model->services()->activity() : nullptr;
    return new ActivityScreenModel(libraryTitlesOf(parts.model), activityFeedOf(parts.model), std::move(services),
                                   parts.host, owner);
}

}  // namespace pellora::app
