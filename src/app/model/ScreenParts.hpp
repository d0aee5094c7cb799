#pragma once
// What the shell hands a screen's entry to build the screen's model from: the application model
// (none in the pictures of a lone view), the catalogue (none: the no-key states), a host with
// every way out wired, the preferences, the scheduler and the clock. Main thread only.

#include <memory>

#include "app/model/CatalogueServices.hpp"
#include "app/model/ScreenHost.hpp"
#include "base/Date.hpp"
#include "base/Preferences.hpp"
#include "ui/Scheduler.hpp"

namespace pellora::app {

class AppModel;

struct ScreenParts {
    AppModel* model = nullptr;
    std::shared_ptr<CatalogueServices> catalogue;
    ScreenHost host;
    std::shared_ptr<base::Preferences> preferences;
    std::shared_ptr<ui::Scheduler> scheduler;
    base::DateSource now = base::currentDate;
};

}  // namespace pellora::app
