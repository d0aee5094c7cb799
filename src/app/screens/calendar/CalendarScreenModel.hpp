#pragma once
// The calendar screen: the upcoming episodes and releases of the calendar cache as a month grid with
// the selected day's list, a week of seven columns or an agenda by day; periods move by month, week
// or seven days without wrapping. Days are the user's calendar's (time zone and first weekday). The
// rules are pure functions; `CalendarScreenModel` loads on the main thread and notifies each
// property only when it changes.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <qqmlintegration.h>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include "app/catalogue/CatalogueValues.hpp"
#include "app/model/CatalogueServices.hpp"
#include "app/model/ScreenHost.hpp"
#include "app/model/ValueListModel.hpp"
#include "base/Calendar.hpp"
#include "base/Date.hpp"
#include "base/async/Task.hpp"
#include "ui/models/KeyedListModel.hpp"

namespace pellora::app {

enum class CalendarMode { month, week, agenda };
enum class CalendarContent { error, loading, layout, empty };

CalendarContent calendarContent(bool hasError, bool hasEvents, bool isLoading);
// Where "Previous period" (-1) or "Next period" (+1) lands: a month from the displayed month, a week
// or seven days from the selected day, at the start of that day; none when the calendar cannot say.
std::optional<base::Date> shiftedDay(CalendarMode mode, int direction, base::Date displayedMonth,
                                     base::Date selectedDay, const base::Calendar& calendar);
QString calendarPeriodTitle(CalendarMode mode, base::Date displayedMonth, base::Date selectedDay,
                            const std::string& timeZone);
// The header's symbols from the first weekday, upper-cased.
QStringList weekdayHeader(const QStringList& symbolsFromSunday, int firstWeekday);
// A month cell's lines: the first two titles, then "+N more" for the rest.
QStringList monthCellLines(const std::vector<CalendarEvent>& dayEvents);

// An event as its row draws it.
struct CalendarEventValue {
    Q_GADGET
    QML_VALUE_TYPE(calendarEvent)
    Q_PROPERTY(QString itemId MEMBER itemId FINAL)
    Q_PROPERTY(QString titleID MEMBER titleID FINAL)
    Q_PROPERTY(QString title MEMBER title FINAL)
    Q_PROPERTY(QString subtitle MEMBER subtitle FINAL)
    Q_PROPERTY(QString symbol MEMBER symbol FINAL)
    Q_PROPERTY(QString dateText MEMBER dateText FINAL)
public:
    QString itemId;
    QString titleID;
    QString title;
    QString subtitle;
    QString symbol;
    QString dateText;
    friend bool operator==(const CalendarEventValue&, const CalendarEventValue&) = default;
};

// A day of the agenda: its title and its events.
struct CalendarAgendaDayValue {
    Q_GADGET
    QML_VALUE_TYPE(calendarAgendaDay)
    Q_PROPERTY(QString itemId MEMBER itemId FINAL)
    Q_PROPERTY(QString title MEMBER title FINAL)
    Q_PROPERTY(QList<pellora::app::CalendarEventValue> events MEMBER events FINAL)
public:
    QString itemId;
    QString title;
    QList<CalendarEventValue> events;
    friend bool operator==(const CalendarAgendaDayValue&, const CalendarAgendaDayValue&) = default;
};

// A day cell as its view reads it, whole: the "day" role. `start` is the day's first instant in
// milliseconds; a month cell has `lines`, a week column `events`.
struct CalendarDayValue {
    Q_GADGET
    QML_VALUE_TYPE(calendarDayValue)
    QML_UNCREATABLE("Days come from the calendar")
    Q_PROPERTY(double start MEMBER start FINAL)
    Q_PROPERTY(QString number MEMBER number FINAL)
    Q_PROPERTY(QString accessibilityLabel MEMBER accessibilityLabel FINAL)
    Q_PROPERTY(bool isToday MEMBER isToday FINAL)
    Q_PROPERTY(bool isSelected MEMBER isSelected FINAL)
    Q_PROPERTY(bool hasEvents MEMBER hasEvents FINAL)
    Q_PROPERTY(QStringList lines MEMBER lines FINAL)
    Q_PROPERTY(QList<pellora::app::CalendarEventValue> events MEMBER events FINAL)
public:
    double start = 0;
    QString number;
    QString accessibilityLabel;
    bool isToday = false;
    bool isSelected = false;
    bool hasEvents = false;
    QStringList lines;
    QList<CalendarEventValue> events;
    friend bool operator==(const CalendarDayValue&, const CalendarDayValue&) = default;
};

// Day cells (month grid, week columns) keyed by the day's date text, each role on its own and all
// of them as the typed "day" role.
class CalendarDayListModel : public pellora::ui::KeyedListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Filled by the calendar")
public:
    explicit CalendarDayListModel(QObject* parent = nullptr);
    void setDays(const std::vector<CalendarDayValue>& days);
};

// Event rows keyed by the event's id. Role: event.
class CalendarEventListModel : public pellora::ui::KeyedListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Filled by the calendar")
public:
    explicit CalendarEventListModel(QObject* parent = nullptr);
    void setEvents(const std::vector<CalendarEvent>& events, const std::string& timeZone);
};

class CalendarScreenModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the shell")
    // Whether the screen is on screen: every showing starts a load tied to it, hiding cancels it.
    Q_PROPERTY(bool shown READ isShown WRITE setShown NOTIFY shownChanged FINAL)
    Q_PROPERTY(Mode mode READ mode WRITE setMode NOTIFY modeChanged FINAL)
    Q_PROPERTY(QString periodTitle READ periodTitle NOTIFY periodChanged FINAL)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY contentChanged FINAL)
    Q_PROPERTY(Content content READ content NOTIFY contentChanged FINAL)
    Q_PROPERTY(QString errorText READ errorText NOTIFY contentChanged FINAL)
    Q_PROPERTY(QStringList weekdaySymbols READ weekdaySymbols CONSTANT FINAL)
    Q_PROPERTY(pellora::app::CalendarDayListModel* monthDays READ monthDays CONSTANT FINAL)
    Q_PROPERTY(pellora::app::CalendarDayListModel* weekDays READ weekDays CONSTANT FINAL)
    Q_PROPERTY(QString dayTitle READ dayTitle NOTIFY periodChanged FINAL)
    Q_PROPERTY(bool dayIsToday READ dayIsToday NOTIFY periodChanged FINAL)
    Q_PROPERTY(pellora::app::CalendarEventListModel* dayEvents READ dayEvents CONSTANT FINAL)
    Q_PROPERTY(pellora::app::ValueListModel* agenda READ agendaList CONSTANT FINAL)
public:
    // Each value is its rule's, so the two cannot drift apart.
    enum class Mode {
        Month = static_cast<int>(CalendarMode::month),
        Week = static_cast<int>(CalendarMode::week),
        Agenda = static_cast<int>(CalendarMode::agenda),
    };
    Q_ENUM(Mode)
    enum class Content {
        Error = static_cast<int>(CalendarContent::error),
        Loading = static_cast<int>(CalendarContent::loading),
        Layout = static_cast<int>(CalendarContent::layout),
        Empty = static_cast<int>(CalendarContent::empty),
    };
    Q_ENUM(Content)

    static constexpr std::int64_t kWindowDays = 120;

    CalendarScreenModel(std::shared_ptr<CatalogueServices> catalogue, ScreenHost host,
                        std::function<base::Calendar()> calendar, base::DateSource now, QObject* parent = nullptr);
    ~CalendarScreenModel() override;

    Mode mode() const { return m_mode; }
    void setMode(Mode mode);
    QString periodTitle() const;
    bool isLoading() const;
    Content content() const;
    QString errorText() const { return m_error.value_or(QString()); }
    QStringList weekdaySymbols() const { return m_weekdaySymbols; }
    CalendarDayListModel* monthDays() const { return m_monthDays; }
    CalendarDayListModel* weekDays() const { return m_weekDays; }
    QString dayTitle() const;
    bool dayIsToday() const;
    CalendarEventListModel* dayEvents() const { return m_dayEvents; }
    const QList<CalendarAgendaDayValue>& agenda() const { return m_agenda; }
    ValueListModel* agendaList() const { return m_agendaList; }
    base::Date selectedDay() const { return m_selectedDay; }
    base::Date displayedMonth() const { return m_displayedMonth; }
    bool didLoad() const { return m_didLoad; }

    // Shown (a load tied to the screen) or left (that load is cancelled).
    void appear();
    void disappear();
    bool isShown() const { return m_shown; }
    void setShown(bool shown);
    Q_INVOKABLE void retry();
    // -1 or +1; the arrow keys are always handled.
    Q_INVOKABLE bool shiftPeriod(int direction);
    Q_INVOKABLE void goToToday();
    // A day cell, by its start in milliseconds since 1970.
    Q_INVOKABLE void selectDay(double startMilliseconds);
    Q_INVOKABLE void openEvent(const QString& titleID);

    asio::awaitable<void> load();

Q_SIGNALS:
    void shownChanged();
    void modeChanged();
    void periodChanged();
    void contentChanged();
    void agendaChanged();

private:
    ValueListModel* m_agendaList = nullptr;
    std::vector<CalendarEvent> events() const;
    void setDay(base::Date day);
    void setError(std::optional<QString> error);
    void refresh();

    std::shared_ptr<CatalogueServices> m_catalogue;
    ScreenHost m_host;
    std::function<base::Calendar()> m_calendarSource;
    base::DateSource m_now;
    base::Calendar m_calendar;
    std::optional<base::Task<void>> m_appearTask;
    bool m_shown = false;
    // What the last finished load returned: the service drops its cache on every library change,
    // and the screen keeps drawing these until the next load replaces them.
    std::optional<std::vector<CalendarEvent>> m_loaded;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

    Mode m_mode = Mode::Month;
    base::Date m_displayedMonth{};
    base::Date m_selectedDay{};
    bool m_didLoad = false;
    std::optional<QString> m_error;
    QStringList m_weekdaySymbols;
    CalendarDayListModel* m_monthDays;
    CalendarDayListModel* m_weekDays;
    CalendarEventListModel* m_dayEvents;
    QList<CalendarAgendaDayValue> m_agenda;
    Content m_content = Content::Loading;
    // What the period and content signals last announced.
    QStringList m_shownPeriod;
    QStringList m_shownContent;
};

}  // namespace pellora::app
