/*
 * Shows a person from a summary first, then fills in details and two tile lists when the catalogue
 * answers. appear starts a load, as does present while the sheet is on screen; the load ends in
 * apply or in an error sentence, and disappear, present and the destructor cancel it. A tile leads
 * back to its title through the id stored in its row.
 */
#include "app/overlays/person/PersonFilmographyModel.hpp"

#include <algorithm>
#include <exception>
#include <map>
#include <utility>

#include "app/catalogue/CatalogueRules.hpp"
#include "app/display/FailureText.hpp"
#include "base/async/Cancellation.hpp"
#include "ui/Formatters.hpp"
#include "ui/Localized.hpp"
#include "ui/TextConversion.hpp"
#include "ui/models/ArtworkValue.hpp"

namespace pellora::app {

namespace {

std::vector<core::PersonCredit> firstShown(std::vector<core::PersonCredit> credits) {
    if (credits.size() > kPersonCreditsShown) credits.resize(kPersonCreditsShown);
    return credits;
}

}  // namespace

// A credit without popularity counts as 0, and the stable sort keeps the given order among equals:
// 8, none, 12 becomes 12, 8, none. Cutting comes after sorting, or popular credits late in the
// list would be lost.
std::vector<core::PersonCredit> knownForCredits(const std::vector<core::PersonCredit>& cast) {
    std::vector<core::PersonCredit> ordered = cast;
    std::stable_sort(ordered.begin(), ordered.end(), [](const core::PersonCredit& a, const core::PersonCredit& b) {
        return a.popularity.value_or(0) > b.popularity.value_or(0);
    });
    return firstShown(std::move(ordered));
}

std::vector<core::PersonCredit> crewCredits(const std::vector<core::PersonCredit>& crew) {
    std::vector<core::PersonCredit> ordered = crew;
    std::stable_sort(ordered.begin(), ordered.end(), [](const core::PersonCredit& a, const core::PersonCredit& b) {
        // Newest first; an undated credit counts as the distant past and so sinks to the end.
        return a.date.value_or(base::kDistantPast) > b.date.value_or(base::kDistantPast);
    });
    return firstShown(std::move(ordered));
}

// The first of job, character and year that is present wins. The year is read in UTC, since
// midnight UTC on 2020-01-01 would show as 2019 in a time zone further west.
QString creditCaption(const core::PersonCredit& credit) {
    if (credit.job) return ui::qtext(*credit.job);
    if (credit.character) return ui::qtext(*credit.character);
    if (credit.date) {
        return ui::formatters::calendarDate(static_cast<std::int64_t>(base::unixMilliseconds(*credit.date)),
                                            ui::formatters::DayStyle::year, "UTC");
    }
    return {};
}

// --- Tiles ----------------------------------------------------------------------------------------

PersonCreditListModel::PersonCreditListModel(QObject* parent)
    : ui::KeyedListModel({"title", "caption", "poster", "titleId"}, parent) {}

void PersonCreditListModel::setCredits(const std::vector<core::PersonCredit>& credits, base::Date now) {
    std::vector<QString> ids;
    std::vector<Row> rows;
    std::map<QString, int> seen;
    for (const core::PersonCredit& credit : credits) {
        QString id = ui::qtext(credit.id());
        // Row keys have to be unique, yet a credit id can come more than once: the second becomes
        // "id#2", the third "id#3". The count is kept under the id without its suffix.
        if (const int repeat = ++seen[id]; repeat > 1) id += QStringLiteral("#%1").arg(repeat);
        const ui::PosterItem item = posterItemForCredit(credit, now);
        ids.push_back(id);
        rows.push_back({id, ui::qtext(credit.title), creditCaption(credit),
                        QVariant::fromValue(ui::ArtworkValue::of(item.poster)), item.id});
    }
    applyRows(ids, std::move(rows));
}

QString PersonCreditListModel::titleIdOf(const QString& tileId) const {
    const int row = indexOf(tileId);
    return row < 0 ? QString() : valueAt(row, QStringLiteral("titleId")).toString();
}

// --- The sheet ------------------------------------------------------------------------------------

PersonFilmographyModel::PersonFilmographyModel(std::shared_ptr<CatalogueServices> catalogue, ScreenHost host,
                                               core::PersonSummary person, QObject* parent)
    : QObject(parent),
      m_catalogue(std::move(catalogue)),
      m_host(std::move(host)),
      m_person(std::move(person)),
      m_knownFor(new PersonCreditListModel(this)),
      m_crew(new PersonCreditListModel(this)),
      m_load(this) {}

PersonFilmographyModel::~PersonFilmographyModel() { m_load.cancel(); }

void PersonFilmographyModel::present(core::PersonSummary person) {
    // Cancelled before the person changes, so that the former person's load does not fill the new
    // sheet.
    m_load.cancel();
    m_person = std::move(person);
    m_details.reset();
    m_credits = core::PersonCredits::empty();
    m_error.reset();
    m_knownFor->setCredits({}, base::currentDate());
    m_crew->setCredits({}, base::currentDate());
    Q_EMIT headerChanged();
    Q_EMIT detailsChanged();
    Q_EMIT stateChanged();
    if (m_onScreen) appear();
}

QString PersonFilmographyModel::name() const { return ui::qtext(m_details ? m_details->name : m_person.name); }

QString PersonFilmographyModel::department() const {
    if (m_details && m_details->knownForDepartment) return ui::qtext(*m_details->knownForDepartment);
    return m_person.knownForDepartment ? ui::qtext(*m_person.knownForDepartment) : QString();
}

QString PersonFilmographyModel::biography() const {
    return m_details && m_details->biography ? ui::qtext(*m_details->biography) : QString();
}

void PersonFilmographyModel::appear() {
    m_onScreen = true;
    m_load.restart([this]() -> asio::awaitable<void> { co_await load(); });
}

void PersonFilmographyModel::disappear() {
    m_onScreen = false;
    m_load.cancel();
}

void PersonFilmographyModel::done() {
    if (m_host.dismiss) m_host.dismiss();
}

void PersonFilmographyModel::open(const QString& tileId) {
    // The title id is copied out before done, so it no longer depends on the lists once the sheet
    // is dismissed. The cast is tried first, then the crew.
    QString titleId = m_knownFor->titleIdOf(tileId);
    if (titleId.isEmpty()) titleId = m_crew->titleIdOf(tileId);
    if (titleId.isEmpty()) return;
    done();
    if (m_host.openTitle) m_host.openTitle(titleId);
}

asio::awaitable<void> PersonFilmographyModel::load() {
    const auto catalogue = m_catalogue;
    if (!catalogue) co_return;
    // The sheet can go while the request runs, so the outcome is held in locals and `self` is
    // tested before members are touched.
    const QPointer<PersonFilmographyModel> self(this);
    std::optional<Filmography> loaded;
    std::exception_ptr failure;
    try {
        loaded = co_await catalogue->personFilmography(m_person.id);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return;
    if (loaded) {
        apply(std::move(*loaded));
    } else if (!base::isCancellation(failure)) {
        // A cancelled load does not get here: closing the sheet or changing the person is no
        // failure to report.
        m_error = shownFailureSentence(failure, genericFailureSentence());
        Q_EMIT stateChanged();
    }
}

// m_credits keeps the full cast and crew, while the lists take sorted, cut copies. The signals
// come last, so listeners read the name, details and tiles of the same answer.
void PersonFilmographyModel::apply(Filmography filmography) {
    m_details = std::move(filmography.person);
    m_credits = std::move(filmography.credits);
    const base::Date now = base::currentDate();
    m_knownFor->setCredits(knownForCredits(m_credits.cast), now);
    m_crew->setCredits(crewCredits(m_credits.crew), now);
    Q_EMIT headerChanged();
    Q_EMIT detailsChanged();
    Q_EMIT stateChanged();
}

}  // namespace pellora::app
