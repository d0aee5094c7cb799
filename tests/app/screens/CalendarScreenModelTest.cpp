// The calendar screen over a scripted catalogue on a fixed clock and calendar: content states,
// period moves that clamp, the month grid's cells and lines, the week and the agenda.
#include <gtest/gtest.h>

#include "app/screens/calendar/CalendarScreenModel.hpp"
#include "base/Error.hpp"
#include "support/ScriptedCatalogueServices.hpp"
#include "ui/MainExecutor.hpp"

using namespace pellora;
using namespace std::chrono_literals;
using app::CalendarEvent;
using app::CalendarScreenModel;
using Mode = CalendarScreenModel::Mode;
using Content = CalendarScreenModel::Content;

namespace {

// Every expected day and title below is worked out in this one zone with weeks that start on
// Sunday (1), so the results don't depend on the machine's own settings.
const base::Calendar kNewYork = base::Calendar::gregorian("America/New_York", 1);

// The result of startOfDay is dereferenced unchecked, so pass only days that exist, such as 28 and
// not 30 February 2026.
base::Date day(int y, unsigned m, unsigned d) { return *kNewYork.startOfDay(base::CalendarDay{y, m, d}); }

// The second field, "title-" plus the id, is what a test hands to openEvent: event "c" opens
// "title-c". The fixed subtitle is never compared.
CalendarEvent event(const char* id, const char* title, base::Date date,
                    CalendarEvent::Kind kind = CalendarEvent::Kind::episode) {
    return CalendarEvent{id, std::string("title-") + id, title, "S1 \u00B7 E1 \u00B7 Pilot", date, kind};
}

// The scheduler is shared with the catalogue, so a test moves the scripted answers along by
// advancing virtual time. The clock and calendar reach the screen as lambdas that read now and
// firstWeekday whenever they are called, so set those fields before make().
struct CalendarTest : ::testing::Test {
    std::shared_ptr<ui::VirtualScheduler> scheduler = std::make_shared<ui::VirtualScheduler>();
    std::shared_ptr<test::ScriptedCatalogueServices> catalogue =
        std::make_shared<test::ScriptedCatalogueServices>(scheduler);
    std::vector<std::string> opened;
    // The 31st is a day that February lacks, which makes a month move clamp. The 14 hours put the
    // clock in mid-afternoon, while the selected day is still expected at midnight.
    base::Date now = day(2026, 1, 31) + 14h;
    int firstWeekday = 1;
    std::unique_ptr<CalendarScreenModel> screen;

    // The screen goes first, then the main context is drained while the catalogue and the opened
    // list still exist. Members are destroyed only after this body, so work left in the queue
    // never runs against a dead fixture.
    ~CalendarTest() override {
        screen.reset();
        ui::MainContext::drain();
    }
    // Calling it again replaces the screen: the new one is fully built before the assignment
    // destroys the old one. Passing false hands the model a null catalogue.
    CalendarScreenModel& make(bool withCatalogue = true) {
        app::ScreenHost host;
        host.openTitle = [this](const QString& id) { opened.push_back(id.toStdString()); };
        screen = std::make_unique<CalendarScreenModel>(
            withCatalogue ? catalogue : nullptr, std::move(host),
            [this] { return base::Calendar::gregorian("America/New_York", firstWeekday); }, [this] { return now; });
        return *screen;
    }
    // Runs what is due at the present virtual time without moving it, so an answer queued with a
    // delay of 1s stays pending.
    void settle() { scheduler->runDue(); }
};

TEST(CalendarRules, MonthCellsListTwoTitlesAndCountTheRest) {
    std::vector<CalendarEvent> events{event("a", "A", {}), event("b", "B", {})};
    EXPECT_EQ(app::monthCellLines(events), (QStringList{"A", "B"}));
    events.push_back(event("c", "C", {}));
    // Two titles are listed and the rest counted: three events give 3 - 2 = 1, and the five below
    // give 5 - 2 = 3.
    EXPECT_EQ(app::monthCellLines(events), (QStringList{"A", "B", "+1 more"}));
    events.push_back(event("d", "D", {}));
    events.push_back(event("e", "E", {}));
    EXPECT_EQ(app::monthCellLines(events).back(), "+3 more");
    // The symbols are given from Sunday and rotated, so first weekday 2 starts the header at the
    // second symbol.
    EXPECT_EQ(app::weekdayHeader({"S", "M", "T", "W", "T", "F", "S"}, 2).front(), "M");
    // The first flag gives the error only while the second is false; with both set, the layout
    // wins. That is the rule by which cached events hide a failure.
    EXPECT_EQ(app::calendarContent(true, false, false), app::CalendarContent::error);
    EXPECT_EQ(app::calendarContent(true, true, false), app::CalendarContent::layout);
    EXPECT_EQ(app::calendarContent(false, false, true), app::CalendarContent::loading);
}

TEST(CalendarRules, PeriodsMoveByMonthWeekOrSevenDaysWithoutWrapping) {
    using app::CalendarMode;
    // Without the clamp, 31 February would run over into 3 March.
    EXPECT_EQ(app::shiftedDay(CalendarMode::month, 1, day(2026, 1, 31), day(2026, 1, 31), kNewYork), day(2026, 2, 28));
    EXPECT_EQ(app::shiftedDay(CalendarMode::month, -1, day(2026, 3, 31), day(2026, 3, 31), kNewYork), day(2026, 2, 28));
    // Across the change to summer time on 8 March.
    EXPECT_EQ(app::shiftedDay(CalendarMode::week, 1, day(2026, 3, 5), day(2026, 3, 5), kNewYork), day(2026, 3, 12));
    // The move has to count calendar days. Taking 7 x 24 hours from midnight on 12 March would
    // land at 23:00 on 4 March, because the week holds the 23-hour day.
    EXPECT_EQ(app::shiftedDay(CalendarMode::agenda, -1, day(2026, 3, 12), day(2026, 3, 12), kNewYork), day(2026, 3, 5));
    // Month mode reads the first date and week mode the second, and the agenda needs neither, so
    // the unused ones are left empty.
    EXPECT_EQ(app::calendarPeriodTitle(CalendarMode::month, day(2026, 2, 28), {}, "America/New_York"), "February 2026");
    EXPECT_EQ(app::calendarPeriodTitle(CalendarMode::week, {}, day(2026, 3, 12), "America/New_York"), "Week of Mar 12");
    EXPECT_EQ(app::calendarPeriodTitle(CalendarMode::agenda, {}, {}, "America/New_York"), "Upcoming");
}

TEST_F(CalendarTest, TheFirstLoadShowsTheSkeletonThenTheMonth) {
    make();
    // The skeleton is up before appear() has asked for anything, so the first frame isn't an empty
    // calendar.
    EXPECT_EQ(screen->content(), Content::Loading);
    EXPECT_TRUE(screen->isLoading());
    catalogue->calendar.queue(
        {event("a", "Airs today", day(2026, 1, 31)), event("b", "Next", day(2026, 2, 3)),
         event("c", "Film", day(2026, 2, 3), CalendarEvent::Kind::movie), event("d", "Third", day(2026, 2, 3))},
        1s);
    screen->appear();
    scheduler->advance(1s);
    EXPECT_EQ(catalogue->calls, std::vector<std::string>{"calendarEvents 120"});
    EXPECT_EQ(screen->content(), Content::Layout);
    EXPECT_EQ(screen->periodTitle(), "January 2026");
    EXPECT_EQ(screen->dayTitle(), "Airs Tonight");
    EXPECT_TRUE(screen->dayIsToday());
    // Of the four events only "a" falls on 31 January, the day selected at the start.
    EXPECT_EQ(screen->dayEvents()->count(), 1);
    EXPECT_EQ(screen->weekdaySymbols().front(), "S");
    // January 2026 begins on a Thursday: 4 leading days, 35 cells.
    ASSERT_EQ(screen->monthDays()->count(), 35);
    EXPECT_EQ(screen->monthDays()->valueAt(0, "number"), "28");
    // Day n sits at the leading days plus n - 1, so the 31st is cell 34, the last of the 35.
    const int today = 4 + 30;
    EXPECT_EQ(screen->monthDays()->valueAt(today, "isToday"), true);
    EXPECT_EQ(screen->monthDays()->valueAt(today, "hasEvents"), true);

    // "Next period" from 31 January lands on the last day of February.
    screen->shiftPeriod(1);
    EXPECT_EQ(screen->selectedDay(), day(2026, 2, 28));
    EXPECT_EQ(screen->periodTitle(), "February 2026");
    EXPECT_EQ(screen->dayTitle(), "Saturday, Feb 28");
    const int third = 2;  // February 2026 begins on a Sunday
    // Three events fall on 3 February. The film takes a line like the episodes, and "Third" is
    // only counted.
    EXPECT_EQ(screen->monthDays()->valueAt(third, "lines"), (QStringList{"Next", "Film", "+1 more"}));

    // A change of mode keeps the selected day, so the week title still names the 28th and the step
    // back lands on the 21st.
    screen->setMode(Mode::Week);
    EXPECT_EQ(screen->periodTitle(), "Week of Feb 28");
    screen->shiftPeriod(-1);
    EXPECT_EQ(screen->selectedDay(), day(2026, 2, 21));
    ASSERT_EQ(screen->weekDays()->count(), 7);
    screen->setMode(Mode::Agenda);
    // The agenda has an entry for each day with events, not for each event: 31 January and 3
    // February. It still begins at 31 January although the 21st of February is selected.
    EXPECT_EQ(screen->agenda().size(), 2);
    EXPECT_EQ(screen->agenda()[0].title, "Saturday, January 31");
    screen->goToToday();
    EXPECT_EQ(screen->selectedDay(), day(2026, 1, 31));
    EXPECT_EQ(screen->mode(), Mode::Agenda);

    // The day arrives as milliseconds in a double. A time inside the day, here 05:00, is brought
    // back to its midnight.
    screen->selectDay(static_cast<double>(base::unixMilliseconds(day(2026, 2, 3) + 5h)));
    EXPECT_EQ(screen->selectedDay(), day(2026, 2, 3));
    screen->openEvent("title-c");
    EXPECT_EQ(opened, std::vector<std::string>{"title-c"});
}

TEST_F(CalendarTest, AMondayCalendarStartsItsWeeksOnMonday) {
    // Must come before make(), since the test reads the grid straight after the screen is built,
    // with no load run.
    firstWeekday = 2;
    make();
    EXPECT_EQ(screen->weekdaySymbols().front(), "M");
    EXPECT_EQ(screen->monthDays()->valueAt(0, "number"), "29");  // Monday 29 December
}

TEST_F(CalendarTest, FailuresShowOnlyWhenNothingIsCached) {
    make();
    catalogue->calendar.queueFailure(std::make_exception_ptr(base::Error("The library couldn't be read.")));
    screen->appear();
    settle();
    EXPECT_EQ(screen->content(), Content::Error);
    EXPECT_EQ(screen->errorText(), "The library couldn't be read.");

    // The cache is filled before the new screen is made, so there is an event to draw even though
    // a failure is queued first.
    catalogue->cachedEvents = {event("a", "Cached", day(2026, 2, 1))};
    catalogue->calendar.queueFailure(std::make_exception_ptr(base::Error("Again.")));
    catalogue->calendar.queue({event("a", "Cached", day(2026, 2, 1))});
    make();
    screen->retry();
    settle();
    EXPECT_EQ(screen->content(), Content::Layout);
}

// Adding a title from a page opened here drops the service's cache: the calendar keeps the events it
// drew until the load of its next showing (the return from that page) replaces them. A library
// change alone starts no load.
TEST_F(CalendarTest, EveryShowingLoadsAndADroppedCacheKeepsTheLastEvents) {
    make();
    catalogue->calendar.queue({event("a", "Pilot", day(2026, 1, 31))});
    screen->setShown(true);
    settle();
    EXPECT_EQ(screen->dayEvents()->count(), 1);

    screen->setShown(false);  // a title page covers the calendar; a title is added there
    catalogue->cachedEvents.clear();
    // Moving to another day and back makes the model pick out the day's events again after the
    // cache is gone, so the count of 1 must come from events it kept itself.
    screen->selectDay(static_cast<double>(base::unixMilliseconds(day(2026, 2, 3))));
    screen->selectDay(static_cast<double>(base::unixMilliseconds(day(2026, 1, 31))));
    EXPECT_EQ(screen->content(), Content::Layout);
    EXPECT_EQ(screen->dayEvents()->count(), 1);
    EXPECT_EQ(catalogue->calls.size(), 1u);

    // The delay of 1s holds the load open, so the checks after settle() see the old single event
    // and those after advance() see both.
    catalogue->calendar.queue({event("a", "Pilot", day(2026, 1, 31)), event("b", "Added", day(2026, 1, 31))}, 1s);
    screen->setShown(true);  // Back
    settle();
    EXPECT_EQ(screen->content(), Content::Layout);  // the last events while the load runs
    EXPECT_EQ(screen->dayEvents()->count(), 1);
    scheduler->advance(1s);
    EXPECT_EQ(catalogue->calls.size(), 2u);
    EXPECT_EQ(screen->dayEvents()->count(), 2);
}

TEST_F(CalendarTest, WithoutServicesTheCalendarIsEmpty) {
    make(false);
    screen->appear();
    settle();
    // With no catalogue to ask, the screen must end on the empty state instead of staying on the
    // skeleton.
    EXPECT_EQ(screen->content(), Content::Empty);
}

}  // namespace
