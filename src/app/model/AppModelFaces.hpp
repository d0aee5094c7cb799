#pragma once
// The application model as the screens' narrow interfaces see it, each holding the model weakly:
// once it has gone they read empty and do nothing. Main thread only.

#include <memory>

#include "app/model/ActivityFeed.hpp"
#include "app/model/HomeShelves.hpp"
#include "app/model/LibraryTitles.hpp"
#include "app/model/PaletteWindow.hpp"
#include "app/model/TitleLibrary.hpp"

namespace pellora::app {

class AppModel;

std::shared_ptr<LibraryTitles> libraryTitlesOf(AppModel* model);
std::shared_ptr<HomeShelves> homeShelvesOf(AppModel* model);
std::shared_ptr<ActivityFeed> activityFeedOf(AppModel* model);
std::shared_ptr<TitleLibrary> titleLibraryOf(AppModel* model);
std::shared_ptr<PaletteWindow> paletteWindowOf(AppModel* model);

}  // namespace pellora::app
