/*
 * Turns the catalogue's calendar events into month cells, week columns, a day list, agenda days
 * and the texts around them. `refresh()` is the centre: it works the whole screen out again from
 * the events, the mode, the selected day, the last error and the clock. The setters and `load()`
 * change one of these inputs and then call it, so a new input needs the same call. Days are
 * compared and looked up by their first instant in `m_calendar`, which is why dates go through
 * `startOfDay` before they are stored.
 */
#include "app/screens/calendar/CalendarScreenModel.hpp"

#include <chrono>

#include <asio/strand.hpp>

#include "app/display/FailureText.hpp"
#include "base/async/Cancellation.hpp"
#include "core/browse/CalendarDateBuckets.hpp"
#include "ui/Formatters.hpp"
#include "ui/Localized.hpp"
#include "ui/MainExecutor.hpp"
#include "ui/NotifyingSetter.hpp"
#include "ui/TextConversion.hpp"
#include "ui/diagnostics/PerfLog.hpp"

namespace pellora::app {

namespace {

using base::Calendar;
using ui::formatters::DayStyle;

// Whole milliseconds since 1970. Day cells and agenda days both take their ids from this number,
// so one day has the same id text in both.
std::int64_t millis(base::Date date) { return static_cast<std::int64_t>(base::unixMilliseconds(date)); }

QString dateText(base::Date date, DayStyle style, const std::string& zone) {
    return ui::formatters::calendarDate(millis(date), style, zone);
}

// The zone has to be the calendar's own, or an event near midnight could show a date other than
// that of the day it is listed under.
CalendarEventValue eventValue(const CalendarEvent& event, const std::string& zone) {
    return {.itemId = ui::qtext(event.id),
            .titleID = ui::qtext(event.titleID),
            .title = ui::qtext(event.title),
            .subtitle = ui::qtext(event.subtitle),
            .symbol = event.kind == CalendarEvent::Kind::movie ? QStringLiteral("film") : QStringLiteral("tv"),
            .dateText = dateText(event.date, DayStyle::longDate, zone)};
}

QList<CalendarEventValue> eventValues(const std::vector<CalendarEvent>& events, const std::string& zone) {
    QList<CalendarEventValue> values;
    for (const CalendarEvent& event : events) values.push_back(eventValue(event, zone));
    return values;
}

}  // namespace

// --- Rules ----------------------------------------------------------------------------------------

CalendarContent calendarContent(bool hasError, bool hasEvents, bool isLoading) {
    // An error takes the whole screen only when there is nothing to draw. With events at hand the
    // layout stays, and the sentence is still available as `errorText`.
    if (hasError && !hasEvents && !isLoading) return CalendarContent::error;
    if (isLoading) return CalendarContent::loading;
    if (hasEvents) return CalendarContent::layout;
    return CalendarContent::empty;
}

std::optional<base::Date> shiftedDay(CalendarMode mode, int direction, base::Date displayedMonth,
                                     base::Date selectedDay, const Calendar& calendar) {
    std::optional<base::Date> moved;
    switch (mode) {
        case CalendarMode::month:
            moved = calendar.adding(Calendar::Unit::month, direction, displayedMonth);
            break;
        case CalendarMode::week:
            moved = calendar.adding(Calendar::Unit::weekOfYear, direction, selectedDay);
            break;
        case CalendarMode::agenda:
            // Agenda moves by a plain count of days: direction -1 gives -7 and +1 gives +7.
            moved = calendar.adding(Calendar::Unit::day, 7LL * direction, selectedDay);
            break;
    }
    if (!moved) return std::nullopt;
    // Both stored dates must be starts of days, since today and the selected cell are found by
    // plain equality.
    return calendar.startOfDay(*moved);
}

QString calendarPeriodTitle(CalendarMode mode, base::Date displayedMonth, base::Date selectedDay,
                            const std::string& timeZone) {
    switch (mode) {
        case CalendarMode::month:
            return dateText(displayedMonth, DayStyle::monthYear, timeZone);
        case CalendarMode::week:
            return ui::localized("Week of %1").arg(dateText(selectedDay, DayStyle::monthDay, timeZone));
        case CalendarMode::agenda:
            return ui::localized("Upcoming");
    }
    return {};
}

QStringList weekdayHeader(const QStringList& symbolsFromSunday, int firstWeekday) {
    QStringList header;
    // The index below wraps at seven, so a list of another length gives an empty header instead of
    // a read out of range.
    if (symbolsFromSunday.size() != 7) return header;
    // `firstWeekday` counts from 1 for Sunday. With 2 the first index is (2 - 1 + 0) % 7 = 1,
    // Monday, and the last is (1 + 6) % 7 = 0, Sunday.
    for (int i = 0; i < 7; ++i) header.push_back(symbolsFromSunday[(firstWeekday - 1 + i) % 7].toUpper());
    return header;
}

QStringList monthCellLines(const std::vector<CalendarEvent>& dayEvents) {
    QStringList lines;
    for (std::size_t i = 0; i < dayEvents.size() && i < 2; ++i) lines.push_back(ui::qtext(dayEvents[i].title));
    // Five events give two titles and "+3 more"; exactly two give no third line.
    if (dayEvents.size() >= 3) lines.push_back(ui::localized("+%1 more").arg(dayEvents.size() - 2));
    return lines;
}

// --- Lists ----------------------------------------------------------------------------------------

CalendarDayListModel::CalendarDayListModel(QObject* parent)
    : ui::KeyedListModel(
          {"start", "number", "accessibilityLabel", "isToday", "isSelected", "hasEvents", "lines", "events", "day"},
          parent) {}

// A row is the id followed by the values in the order of the role names given to the constructor.
// A new role must be added at the same position in both. The id is pushed first because the row
// reads it back from `ids`.
void CalendarDayListModel::setDays(const std::vector<CalendarDayValue>& days) {
    std::vector<QString> ids;
    std::vector<Row> rows;
    for (const CalendarDayValue& day : days) {
        ids.push_back(QString::number(static_cast<std::int64_t>(day.start)));
        rows.push_back({ids.back(), day.start, day.number, day.accessibilityLabel, day.isToday, day.isSelected,
                        day.hasEvents, day.lines, QVariant::fromValue(day.events), QVariant::fromValue(day)});
    }
    applyRows(ids, std::move(rows));
}

CalendarEventListModel::CalendarEventListModel(QObject* parent) : ui::KeyedListModel({"event"}, parent) {}

void CalendarEventListModel::setEvents(const std::vector<CalendarEvent>& events, const std::string& timeZone) {
    std::vector<QString> ids;
    std::vector<Row> rows;
    for (const CalendarEvent& event : events) {
        ids.push_back(ui::qtext(event.id));
        rows.push_back({ids.back(), QVariant::fromValue(eventValue(event, timeZone))});
    }
    applyRows(ids, std::move(rows));
}

// --- The screen -----------------------------------------------------------------------------------

CalendarScreenModel::CalendarScreenModel(std::shared_ptr<CatalogueServices> catalogue, ScreenHost host,
                                         std::function<base::Calendar()> calendar, base::DateSource now,
                                         QObject* parent)
    : QObject(parent),
      m_catalogue(std::move(catalogue)),
      m_host(std::move(host)),
      m_calendarSource(std::move(calendar)),
      m_now(now ? std::move(now) : base::DateSource(base::currentDate)),
      m_calendar(m_calendarSource ? m_calendarSource() : Calendar::current()),
      m_monthDays(new CalendarDayListModel(this)),
      m_weekDays(new CalendarDayListModel(this)),
      m_dayEvents(new CalendarEventListModel(this)) {
    // The calendar was read once, in the initialiser list, and the header symbols are fixed here
    // to match its first weekday; their property is constant.
    m_weekdaySymbols = weekdayHeader(ui::formatters::veryShortWeekdaySymbols(), m_calendar.firstWeekday());
    const base::Date today = m_calendar.startOfDay(m_now());
    m_selectedDay = today;
    m_displayedMonth = today;
    // Both dates must be set before this call, as the grid, the week and the day list are built
    // around them. Cached events are thus drawn before the first load begins.
    refresh();
    m_agendaList = ValueListModel::following(this, &CalendarScreenModel::agendaChanged, [this] { return agenda(); });
}

// The flag is shared with each running `load()` and is cleared before the cancel, so a load that
// resumes afterwards finds the model gone and leaves its members alone.
CalendarScreenModel::~CalendarScreenModel() {
    *m_alive = false;
    if (m_appearTask) m_appearTask->cancel();
}

// A finished load wins over the service's cache even when it returned no events; the cache serves
// only until then.
std::vector<CalendarEvent> CalendarScreenModel::events() const {
    if (!m_catalogue) return {};
    if (m_loaded) return *m_loaded;
    return m_catalogue->cachedCalendarEvents();
}

// The month, week and agenda data are rebuilt in every mode. The refresh is needed here for the
// period title, which depends on the mode: going from month to agenda changes it to "Upcoming".
void CalendarScreenModel::setMode(Mode mode) {
    if (!ui::setNotifying(this, m_mode, mode, &CalendarScreenModel::modeChanged)) return;
    refresh();
}

QString CalendarScreenModel::periodTitle() const {
    return calendarPeriodTitle(static_cast<CalendarMode>(m_mode), m_displayedMonth, m_selectedDay,
                               m_calendar.timeZoneID());
}

// True only before the first load has ended and while there are no events. Cached events end it at
// once, and a later reload does not bring it back.
bool CalendarScreenModel::isLoading() const { return !m_didLoad && events().empty(); }

CalendarScreenModel::Content CalendarScreenModel::content() const { return m_content; }

QString CalendarScreenModel::dayTitle() const {
    if (dayIsToday()) return ui::localized("Airs Tonight");
    return dateText(m_selectedDay, DayStyle::weekdayMonthDay, m_calendar.timeZoneID());
}

// Plain equality is enough because each place that sets the selected day passes a start of day.
bool CalendarScreenModel::dayIsToday() const { return m_selectedDay == m_calendar.startOfDay(m_now()); }

// Writing the same value again does nothing, so a repeated binding does not restart the load.
void CalendarScreenModel::setShown(bool shown) {
    if (shown == m_shown) return;
    if (shown) {
        appear();
    } else {
        disappear();
    }
}

void CalendarScreenModel::appear() {
    ui::setNotifying(this, m_shown, true, &CalendarScreenModel::shownChanged);
    // Showing the screen again replaces the load of the earlier showing, so that `m_appearTask`
    // holds the one that hiding has to cancel.
    if (m_appearTask) m_appearTask->cancel();
    m_appearTask = base::spawnTask(asio::make_strand(ui::mainExecutor()), load());
}

// The cancelled wait ends in `load()` as an exception that is recognised as a cancellation and not
// shown as an error.
void CalendarScreenModel::disappear() {
    ui::setNotifying(this, m_shown, false, &CalendarScreenModel::shownChanged);
    if (m_appearTask) m_appearTask->cancel();
    m_appearTask.reset();
}

void CalendarScreenModel::retry() { base::spawnTask(asio::make_strand(ui::mainExecutor()), load()); }

asio::awaitable<void> CalendarScreenModel::load() {
    // A copy of the shared flag lives in the coroutine, since the model may be destroyed during
    // the wait. After the wait no member may be touched before this has been read.
    const auto alive = m_alive;
    const auto started = ui::PerfLog::Clock::now();
    setError(std::nullopt);
    if (m_catalogue) {
        // The local pointer keeps the service alive through the wait, even if the model and its
        // own pointer are gone by then.
        const auto catalogue = m_catalogue;
        // Result and failure are both held in locals, so the one check of the flag after the wait
        // covers both before either reaches a member.
        std::exception_ptr failure;
        std::optional<std::vector<CalendarEvent>> loaded;
        try {
            loaded = co_await catalogue->calendarEvents(m_now(), kWindowDays);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!*alive) co_return;
        // A failed load leaves the earlier events in place, and the screen goes on drawing them.
        if (loaded) m_loaded = std::move(loaded);
        if (failure && !base::isCancellation(failure)) {
            setError(shownFailureSentence(failure, genericFailureSentence()));
        }
    }
    ui::PerfLog::record("CalendarScreen.load", ui::PerfLog::seconds(started));
    if (!*alive) co_return;
    // This must come before the refresh: on a failed first load without events the content is
    // still loading until the flag is set, and only then becomes the error.
    m_didLoad = true;
    refresh();
}

// When the calendar gives no date, the screen stays where it is and the key still counts as
// handled.
bool CalendarScreenModel::shiftPeriod(int direction) {
    if (const auto day =
            shiftedDay(static_cast<CalendarMode>(m_mode), direction, m_displayedMonth, m_selectedDay, m_calendar)) {
        setDay(*day);
    }
    return true;
}

void CalendarScreenModel::goToToday() { setDay(m_calendar.startOfDay(m_now())); }

void CalendarScreenModel::selectDay(double startMilliseconds) {
    // A number that is no valid date is ignored. The rounding to the start of the day holds even
    // if the caller passes an instant later in it.
    const auto date = base::dateFromUnixMilliseconds(startMilliseconds);
    if (date) setDay(m_calendar.startOfDay(*date));
}

void CalendarScreenModel::openEvent(const QString& titleID) {
    if (m_host.openTitle) m_host.openTitle(titleID);
}

// Both dates move together, so picking a cell of a neighbouring month also turns the grid to that
// month, and moving by a month also selects the day it lands on.
void CalendarScreenModel::setDay(base::Date day) {
    if (m_selectedDay == day && m_displayedMonth == day) return;
    m_selectedDay = day;
    m_displayedMonth = day;
    refresh();
}

// `load()` clears the error at each start; the early return spares a full rebuild when there was
// none.
void CalendarScreenModel::setError(std::optional<QString> error) {
    if (m_error == error) return;
    m_error = std::move(error);
    refresh();
}

void CalendarScreenModel::refresh() {
    const std::vector<CalendarEvent> all = events();
    const std::string zone = m_calendar.timeZoneID();
    const base::Date today = m_calendar.startOfDay(m_now());
    // Grouping uses the same calendar as the cells, so a cell's start of day finds its bucket. A
    // day without a bucket has no events.
    const auto buckets =
        core::CalendarDateBuckets::bucket(all, m_calendar, [](const CalendarEvent& e) { return e.date; });
    const auto eventsOf = [&](base::Date day) {
        const auto it = buckets.find(day);
        return it == buckets.end() ? std::vector<CalendarEvent>{} : it->second;
    };
    const auto dayCell = [&](base::Date day, bool withLines) {
        const std::vector<CalendarEvent> dayEvents = eventsOf(day);
        CalendarDayValue cell;
        cell.start = static_cast<double>(millis(day));
        cell.number = QString::number(m_calendar.localDay(day).day);
        cell.accessibilityLabel = dateText(day, DayStyle::fullDate, zone);
        cell.isToday = day == today;
        cell.isSelected = day == m_selectedDay;
        cell.hasEvents = !dayEvents.empty();
        if (withLines) {
            cell.lines = monthCellLines(dayEvents);
        } else {
            cell.events = eventValues(dayEvents, zone);
        }
        return cell;
    };

    std::vector<CalendarDayValue> month;
    for (const base::Date day : core::CalendarDateBuckets::monthDays(m_displayedMonth, m_calendar)) {
        month.push_back(dayCell(day, true));
    }
    m_monthDays->setDays(month);
    std::vector<CalendarDayValue> week;
    for (const base::Date day : core::CalendarDateBuckets::weekDays(m_selectedDay, m_calendar)) {
        week.push_back(dayCell(day, false));
    }
    m_weekDays->setDays(week);
    m_dayEvents->setEvents(eventsOf(m_selectedDay), zone);

    QList<CalendarAgendaDayValue> agenda;
    // The agenda covers all loaded days that have events, whatever period is displayed; days
    // without events do not appear.
    for (const auto& [day, dayEvents] : buckets) {
        agenda.push_back({.itemId = QString::number(millis(day)),
                          .title = dateText(day, DayStyle::weekdayFullMonthDay, zone),
                          .events = eventValues(dayEvents, zone)});
    }
    // The new value is stored before the signal, because the agenda's list reads `agenda()` when
    // it is told of the change.
    if (agenda != m_agenda) {
        m_agenda = std::move(agenda);
        Q_EMIT agendaChanged();
    }
    // The values behind `periodChanged` are compared as one list of texts. Picking another day of
    // the same month keeps the period title but changes the day title, and that is enough to
    // signal. A property added to this signal needs an entry here.
    const QStringList period{periodTitle(), dayTitle(), dayIsToday() ? QStringLiteral("1") : QString()};
    if (period != m_shownPeriod) {
        m_shownPeriod = period;
        Q_EMIT periodChanged();
    }

    const auto content = static_cast<Content>(calendarContent(m_error.has_value(), !all.empty(), isLoading()));
    // The same scheme for `contentChanged`: a new error sentence is announced even when the
    // content kind stays the layout.
    const QStringList shown{QString::number(static_cast<int>(content)), isLoading() ? QStringLiteral("1") : QString(),
                            errorText()};
    m_content = content;
    if (shown != m_shownContent) {
        m_shownContent = shown;
        Q_EMIT contentChanged();
    }
}

}  // namespace pellora::app
