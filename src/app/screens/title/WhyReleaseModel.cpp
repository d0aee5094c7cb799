/*
 * Loads the recorded grabs of one title and turns each into the texts of an attempt card. The free
 * functions map single values of a grab and its rendered decision log to localized texts, and
 * cards() combines them. appear() starts load(), which stores the grabs, computes their relative
 * dates and then signals, so the card list is built from finished state. After that a
 * self-renewing tick recomputes the dates alone, leaving the cards untouched. The tick and the
 * load both use the raw object, so the destructor cancels both.
 */
#include "app/screens/title/WhyReleaseModel.hpp"

#include <chrono>
#include <exception>
#include <limits>
#include <utility>

#include "base/async/Cancellation.hpp"
#include "ui/Formatters.hpp"
#include "ui/Localized.hpp"
#include "ui/ShownText.hpp"
#include "ui/TextConversion.hpp"

namespace pellora::app {

namespace {

QStringList texts(const std::vector<std::string>& values) {
    QStringList out;
    for (const std::string& value : values) out << ui::qtext(value);
    return out;
}

}  // namespace

// The number comes from the position in the list as passed: with a count of 3, index 1 reads
// "Fallback attempt 2" and index 2 "Fallback attempt 1". cards() passes the size of the shortened
// list, so the oldest grab shown is number 1 even when older ones were cut off.
QString attemptTitle(std::size_t index, std::size_t count, const core::DecisionLogSummary& summary) {
    if (index == 0) return ui::qtext(summary.headline);
    return ui::localized("Fallback attempt %1").arg(static_cast<qint64>(count - index));
}

QString outcomeText(core::Grab::Outcome outcome) {
    switch (outcome) {
        case core::Grab::Outcome::rejected:
            return ui::localized("Rejected");
        case core::Grab::Outcome::failed:
            return ui::localized("Failed");
        case core::Grab::Outcome::grabbed:
            break;
    }
    return ui::localized("Grabbed");
}

// Zero counts as non-negative and reads "Format +0". For a negative score the sign is part of the
// localized text, so just the magnitude is filled in: -5 passes "5".
QString formatScoreText(std::int64_t score) {
    if (score >= 0) return ui::localized("Format +%1").arg(score);
    // The magnitude of the most negative score does not fit; its text is written out.
    const QString magnitude = score == std::numeric_limits<std::int64_t>::min() ? QStringLiteral("9223372036854775808")
                                                                                : QString::number(-score);
    return ui::localized("Format \u2212%1").arg(magnitude);
}

// The table is built on the first call and holds English texts; translation happens at each
// lookup. An unlisted code is returned untranslated, so a new code still shows something.
QString rejectionLabel(const std::string& code) {
    static const std::map<std::string, const char*> kLabels = {
        {"wrongTitle", "different title"},
        {"wrongEpisode", "wrong episode"},
        {"wrongYear", "wrong year"},
        {"qualityNotAllowed", "quality outside your profile"},
        {"tooFewSeeders", "not enough seeders"},
        {"sizeTooSmall", "too small"},
        {"sizeTooLarge", "too large"},
        {"blocklisted", "blocklisted"},
        {"packNotWanted", "season packs not wanted"},
        {"sample", "samples"},
        {"extraContent", "extras"},
        {"noDownloadLink", "no download link"},
        {"upgradesDisabled", "upgrades turned off"},
        {"cutoffMet", "cutoff already met"},
        {"notAnUpgrade", "not an upgrade"},
        {"upgradeScoreTooSmall", "upgrade score too small"},
        {"upgradeScoreReached", "upgrade score already reached"},
        {"formatScoreBelowMinimum", "custom format score below minimum"},
        {"notEnoughFreeSpace", "not enough free space"},
        {"delayed", "held back by delay profile"},
    };
    const auto found = kLabels.find(code);
    return found == kLabels.end() ? ui::qtext(code) : ui::localized(found->second);
}

QStringList candidateLines(const std::map<std::string, std::int64_t>& counts) {
    QStringList lines;
    // A std::map holds its codes in plain string order already.
    for (const auto& [code, count] : counts) {
        // Both values go in through one arg() call, which replaces the places in a single pass; a
        // "%1" inside an unknown code would therefore stay as it is.
        lines << ui::localized("%1 rejected: %2").arg(QString::number(count), rejectionLabel(code));
    }
    return lines;
}

QString factorPoints(double points) { return ui::formatters::decimal(points, 0); }

// The outcome pill is there for every grab, the others when their value is present. Presence is
// what counts, not the value: a score of 0 still gives "Score 0".
QStringList attemptPills(const core::Grab& grab, const core::DecisionLogSummary& summary) {
    QStringList pills{outcomeText(grab.outcome)};
    if (summary.quality) pills << ui::qtext(*summary.quality);
    if (grab.score) pills << ui::localized("Score %1").arg(*grab.score);
    if (summary.formatScore) pills << formatScoreText(*summary.formatScore);
    if (summary.profile) pills << ui::qtext(*summary.profile);
    return pills;
}

// --- The sheet ------------------------------------------------------------------------------------

WhyReleaseModel::WhyReleaseModel(std::shared_ptr<CatalogueServices> catalogue, QString titleId,
                                 std::shared_ptr<ui::Scheduler> scheduler, base::DateSource now, QObject* parent)
    : QObject(parent),
      m_catalogue(std::move(catalogue)),
      m_titleId(std::move(titleId)),
      m_scheduler(std::move(scheduler)),
      m_load(this) {
    // An empty source keeps the member's default, so m_now can be called without a check.
    if (now) m_now = std::move(now);
    m_cardsList = ValueListModel::following(this, &WhyReleaseModel::loaded, [this] { return cards(); });
}

WhyReleaseModel::~WhyReleaseModel() {
    m_tick.cancel();
    m_load.cancel();
}

// The flag is not cleared again, so repeated calls start one load in the life of the model.
void WhyReleaseModel::appear() {
    if (m_started) return;
    m_started = true;
    m_load.restart([this]() -> asio::awaitable<void> { co_await load(); });
}

void WhyReleaseModel::disappear() {
    m_load.cancel();
    m_tick.cancel();
}

// The clock is read once, so all texts refer to the same moment.
QStringList WhyReleaseModel::currentDates() const {
    const base::Date now = m_now();
    QStringList dates;
    for (const core::Grab& grab : m_grabs)
        dates.push_back(ui::formatters::relativeTime(base::secondsBetween(now, grab.createdAt)));
    return dates;
}

void WhyReleaseModel::refreshDates() {
    QStringList dates = currentDates();
    // The tick comes every second, but a text can stay the same for longer; comparing first spares
    // the bindings a needless signal.
    if (dates == m_dates) return;
    m_dates = std::move(dates);
    Q_EMIT datesChanged();
}

// Each run of the action schedules the next one, so the chain lasts until m_tick is cancelled.
// Without grabs there is nothing to keep current and the chain does not start.
void WhyReleaseModel::scheduleTick() {
    if (!m_scheduler || m_grabs.empty()) return;
    m_tick = m_scheduler->schedule(std::chrono::seconds(1), [this] {
        refreshDates();
        scheduleTick();
    });
}

asio::awaitable<void> WhyReleaseModel::load() {
    std::vector<core::Grab> grabs;
    if (const auto catalogue = m_catalogue) {
        // The model can be destroyed while the read is suspended. The QPointer then turns null,
        // and the check after the await returns before a member is touched.
        const QPointer<WhyReleaseModel> self(this);
        try {
            grabs = co_await catalogue->grabsForTitle(m_titleId);
        } catch (...) {
            // Only a cancellation gets here (the read never fails); it changes nothing.
            if (base::isCancellation(std::current_exception())) co_return;
            grabs.clear();
        }
        if (!self) co_return;
    }
    // The list is expected newest first, so cutting the tail drops the oldest: of 15 grabs the
    // first 12 stay.
    if (grabs.size() > kGrabsShown) grabs.resize(kGrabsShown);
    m_grabs = std::move(grabs);
    m_isLoading = false;
    // The dates must be set before loaded() is emitted, because cards() takes each card's date
    // from m_dates by index.
    m_dates = currentDates();
    Q_EMIT loaded();
    Q_EMIT datesChanged();
    scheduleTick();
}

// Renders every grab's decision log anew on each call. Should m_dates be shorter than the grabs,
// the cards beyond its end get an empty date instead of reading out of range.
QList<AttemptCardValue> WhyReleaseModel::cards() const {
    QList<AttemptCardValue> cards;
    for (std::size_t i = 0; i < m_grabs.size(); ++i) {
        const core::Grab& grab = m_grabs[i];
        const core::DecisionLogSummary summary = core::DecisionLogRenderer::render(grab.reason);
        QList<AttemptFactorValue> factors;
        for (const core::DecisionLogFactor& factor : summary.streamability) {
            factors.push_back({.name = ui::qtext(factor.name),
                               .points = factor.points ? factorPoints(*factor.points) : QString(),
                               .note = ui::qtext(factor.note.value_or(std::string()))});
        }
        // Redacted before it is placed in the sentence, so that an empty text can be told apart:
        // the card then gets no failure line instead of a sentence with nothing after the colon.
        const QString failure = ui::redactedForDisplay(ui::qtext(summary.failure.value_or(std::string())));
        cards.push_back(
            {.id = ui::qtext(grab.id.upperText()),
             .title = attemptTitle(i, m_grabs.size(), summary),
             .date = i < static_cast<std::size_t>(m_dates.size()) ? m_dates[static_cast<qsizetype>(i)] : QString(),
             .release = ui::qtext(grab.releaseTitle),
             .summary = ui::qtext(summary.summary.value_or(std::string())),
             .pills = attemptPills(grab, summary),
             .reasons = texts(summary.reasons),
             .factors = factors,
             .candidates = candidateLines(summary.rejectionCounts),
             .failure = failure.isEmpty() ? QString() : ui::localized("This attempt couldn't start: %1").arg(failure),
             .failureDetail = ui::redactedForDisplay(ui::qtext(summary.failureDetail.value_or(std::string())))});
    }
    return cards;
}

}  // namespace pellora::app
