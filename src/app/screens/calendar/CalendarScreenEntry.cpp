/*
 * Builds the calendar screen's model from the shared parts, as a child of `owner`, with the user's
 * current calendar.
 */
#include "app/screens/calendar/CalendarScreenEntry.hpp"

#include "app/screens/calendar/CalendarScreenModel.hpp"
#include "base/Calendar.hpp"

namespace pellora::app {

QObject* makeCalendarScreen(const ScreenParts& parts, QObject* owner) {
    return new CalendarScreenModel(
        parts.catalogue, parts.host, [] { return base::Calendar::current(); }, parts.now, owner);
}

}  // namespace pellora::app
