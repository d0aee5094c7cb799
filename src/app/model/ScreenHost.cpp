/*
 * Adapts the application model to the callbacks a screen holds: each wired closure keeps its own
 * guarded pointer to the model and forwards to it, so a host that outlives the model does nothing
 * when called.
 */
#include "app/model/ScreenHost.hpp"

#include <QPointer>

#include "app/model/AppModel.hpp"

namespace pellora::app {

ScreenHost ScreenHost::forModel(AppModel& model) {
    // QPointer resets to null when the model is destroyed, which is what the test in each closure
    // relies on; a raw pointer captured here would dangle.
    QPointer<AppModel> target(&model);
    // The members left empty, prepareAhead among them, throw std::bad_function_call if called
    // before something is assigned to them.
    return ScreenHost{
        .showToast =
            [target](Toast toast, double seconds) {
                if (target) target->showToast(std::move(toast), seconds);
            },
        .selectTab =
            [target](SidebarItem item) {
                if (target) target->selectTab(item);
            },
        .openTitle =
            [target](const QString& id) {
                if (target) target->openTitle(id);
            },
        .closePages =
            [target] {
                if (target) target->setPath({});
            },
        .dismiss =
            [target] {
                // Clears the same flag that addTitle sets, so this dismiss fits a screen held by
                // the add sheet.
                if (target) target->setAddSheetShown(false);
            },
        .addTitle =
            [target] {
                if (target) target->setAddSheetShown(true);
            },
        .presentPerson =
            [target](const core::PersonSummary& person) {
                if (target) target->presentPerson(person);
            },
        .reveal = {},
        .openExternal = {},
        .openSettings = {},
        .requestWelcome = {},
        .openGallery = {},
    };
}

}  // namespace pellora::app
