#pragma once
// Made-up catalogue answers for the pictures of Discover, Calendar and the add-title sheet: a
// discover snapshot, one genre's picks, a fortnight of calendar events around a day, and search hits
// (the first already in the library). Drawn artwork only, so nothing is fetched.

#include <vector>

#include "app/catalogue/CatalogueValues.hpp"
#include "base/Date.hpp"
#include "core/library/Title.hpp"

namespace pellora::previews {

app::DiscoverSnapshot sampleDiscoverSnapshot();
std::vector<ui::PosterItem> sampleFilteredPicks();
// Events on the days around `today` (a start of a UTC day), today's included.
std::vector<app::CalendarEvent> sampleCalendarEvents(base::Date today);
std::vector<app::CatalogueResult> sampleSearchResults();
// The library title an added hit becomes.
core::Title sampleAddedTitle(const app::CatalogueResult& result);

}  // namespace pellora::previews
