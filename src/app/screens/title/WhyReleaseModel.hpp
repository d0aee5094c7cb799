#pragma once
// The why-release sheet of one title: its newest recorded grabs (at most 12), each as an attempt
// card built from the grab and its decision log: the attempt's title, the release, the pills, the
// reasons, the streamability factors, the refused candidates and the failure. It loads once when
// shown and changes nothing; while shown, each card's "50 seconds ago" is kept current by a
// once-a-second tick of the scheduler. Rules are pure functions. Main thread only.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <qqmlintegration.h>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include "app/model/CatalogueServices.hpp"
#include "app/model/ValueListModel.hpp"
#include "base/Date.hpp"
#include "core/decisions/DecisionLog.hpp"
#include "core/records/Grab.hpp"
#include "ui/Scheduler.hpp"
#include "ui/ViewTask.hpp"

namespace pellora::app {

// The newest of `count` listed grabs (index 0) is titled with its headline; the others are
// "Fallback attempt N", the oldest being 1.
QString attemptTitle(std::size_t index, std::size_t count, const core::DecisionLogSummary& summary);
// "Grabbed", "Rejected", "Failed".
QString outcomeText(core::Grab::Outcome outcome);
// "Format +25"; a negative score reads "Format −5" (a true minus sign).
QString formatScoreText(std::int64_t score);
// The sheet's own label of a rejection code, or the code itself.
QString rejectionLabel(const std::string& code);
// One line per code in plain string order: "3 rejected: not enough seeders".
QStringList candidateLines(const std::map<std::string, std::int64_t>& counts);
// A factor's points as a whole number, half to even: 12.5 reads "12", 13.5 "14".
QString factorPoints(double points);
// The pills of a card: the outcome, the quality, "Score N", the format score, the profile.
QStringList attemptPills(const core::Grab& grab, const core::DecisionLogSummary& summary);

// A streamability factor of an attempt card; `points` and `note` empty when absent.
struct AttemptFactorValue {
    Q_GADGET
    QML_VALUE_TYPE(attemptFactor)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString points MEMBER points)
    Q_PROPERTY(QString note MEMBER note)
public:
    QString name;
    QString points;
    QString note;
    friend bool operator==(const AttemptFactorValue&, const AttemptFactorValue&) = default;
};

// One attempt card; a text is empty when the log has none.
struct AttemptCardValue {
    Q_GADGET
    QML_VALUE_TYPE(attemptCard)
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString title MEMBER title)
    // The time relative to when the cards were built (`dates` keeps it current).
    Q_PROPERTY(QString date MEMBER date)
    Q_PROPERTY(QString release MEMBER release)
    Q_PROPERTY(QString summary MEMBER summary)
    Q_PROPERTY(QStringList pills MEMBER pills)
    Q_PROPERTY(QStringList reasons MEMBER reasons)
    Q_PROPERTY(QList<pellora::app::AttemptFactorValue> factors MEMBER factors)
    Q_PROPERTY(QStringList candidates MEMBER candidates)
    Q_PROPERTY(QString failure MEMBER failure)
    Q_PROPERTY(QString failureDetail MEMBER failureDetail)
public:
    QString id;
    QString title;
    QString date;
    QString release;
    QString summary;
    QStringList pills;
    QStringList reasons;
    QList<AttemptFactorValue> factors;
    QStringList candidates;
    QString failure;
    QString failureDetail;
    friend bool operator==(const AttemptCardValue&, const AttemptCardValue&) = default;
};

class WhyReleaseModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the title page")
    Q_PROPERTY(QString titleId READ titleId CONSTANT FINAL)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY loaded FINAL)
    Q_PROPERTY(pellora::app::ValueListModel* cards READ cardsList CONSTANT FINAL)
    // Each card's time relative to now, in card order; changes without rebuilding the cards.
    Q_PROPERTY(QStringList dates READ dates NOTIFY datesChanged FINAL)
public:
    static constexpr std::size_t kGrabsShown = 12;

    // Without a catalogue (the sample catalogue) the load ends at once with no grabs.
    // `scheduler` none: the dates stay as loaded. `now` none: the system's time.
    WhyReleaseModel(std::shared_ptr<CatalogueServices> catalogue, QString titleId,
                    std::shared_ptr<ui::Scheduler> scheduler = nullptr, base::DateSource now = nullptr,
                    QObject* parent = nullptr);
    ~WhyReleaseModel() override;

    const QString& titleId() const { return m_titleId; }
    bool isLoading() const { return m_isLoading; }
    const std::vector<core::Grab>& grabs() const { return m_grabs; }
    QList<AttemptCardValue> cards() const;
    ValueListModel* cardsList() const { return m_cardsList; }
    const QStringList& dates() const { return m_dates; }

    Q_INVOKABLE void appear();
    Q_INVOKABLE void disappear();

    asio::awaitable<void> load();

Q_SIGNALS:
    void loaded();
    void datesChanged();

private:
    ValueListModel* m_cardsList = nullptr;
    QStringList currentDates() const;
    void refreshDates();
    void scheduleTick();

    std::shared_ptr<CatalogueServices> m_catalogue;
    QString m_titleId;
    std::shared_ptr<ui::Scheduler> m_scheduler;
    base::DateSource m_now = base::currentDate;
    std::vector<core::Grab> m_grabs;
    QStringList m_dates;
    ui::ScheduledAction m_tick;
    bool m_isLoading = true;
    bool m_started = false;
    ui::ViewTask m_load;
};

}  // namespace pellora::app
