#pragma once
// Made-up catalogue answers for the pictures of Discover, Calendar, the add-title sheet and the title
// page: a discover snapshot, one genre's picks, a fortnight of calendar events around a day, search
// hits (the first already in the library), a catalogue title's details, a person's filmography and
// the recorded attempts of a title. Drawn artwork only, so nothing is fetched.

#include <vector>

#include "app/catalogue/CatalogueValues.hpp"
#include "base/Date.hpp"
#include "core/library/Title.hpp"
#include "core/records/Grab.hpp"

namespace pellora::previews {

app::DiscoverSnapshot sampleDiscoverSnapshot();
std::vector<ui::PosterItem> sampleFilteredPicks();
// Events on the days around `today` (a start of a UTC day), today's included.
std::vector<app::CalendarEvent> sampleCalendarEvents(base::Date today);
std::vector<app::CatalogueResult> sampleSearchResults();
// The library title an added hit becomes.
core::Title sampleAddedTitle(const app::CatalogueResult& result);
// A film of the catalogue with its facts, providers, cast, crew and related titles.
app::BrowseDetails sampleBrowseDetails(const QString& id);
app::Filmography sampleFilmography();
// Three attempts at `item`, newest first, ending `now`: a full log of a stream start, a fallback that
// failed to start, and a refusal of the release automation.
std::vector<core::Grab> sampleGrabs(base::Date now, const ui::PosterItem& item);

}  // namespace pellora::previews
