#pragma once
// A person's filmography sheet: the header (name and department, the loaded details over the
// summary it was opened with), the biography, the "Known For" and "Crew" rows of credit tiles and
// the failure banner. The sheet loads once each time it is put on screen; a tile closes the sheet,
// then opens its catalogue title. The ordering and caption rules are pure functions. Main thread
// only; the load runs on the main executor and is cancelled when the sheet leaves the screen.

#include <cstddef>
#include <optional>
#include <vector>

#include <qqmlintegration.h>
#include <QObject>
#include <QPointer>
#include <QString>

#include "app/catalogue/CatalogueValues.hpp"
#include "app/model/CatalogueServices.hpp"
#include "app/model/ScreenHost.hpp"
#include "core/metadata/PersonRecords.hpp"
#include "ui/ViewTask.hpp"
#include "ui/models/KeyedListModel.hpp"

namespace pellora::app {

// At most this many tiles in each row.
inline constexpr std::size_t kPersonCreditsShown = 30;

// Acting credits by popularity, highest first (none counts as 0), stably; the first 30.
std::vector<core::PersonCredit> knownForCredits(const std::vector<core::PersonCredit>& cast);
// Crew credits by date, newest first, undated last, stably; the first 30.
std::vector<core::PersonCredit> crewCredits(const std::vector<core::PersonCredit>& crew);
// The job, else the character, else the year of the date in the user's locale, else empty; a
// present but empty job or character stops there.
QString creditCaption(const core::PersonCredit& credit);

// One row of credit tiles, keyed by the credit's identity (a repeated identity gets "#2", "#3"…).
// Roles: title, caption, poster (ArtworkValue), titleId (the catalogue id a tap opens).
class PersonCreditListModel : public pellora::ui::KeyedListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Filled by the filmography sheet")
public:
    explicit PersonCreditListModel(QObject* parent = nullptr);
    void setCredits(const std::vector<core::PersonCredit>& credits, base::Date now);
    // The catalogue id of a tile, empty for an unknown one.
    QString titleIdOf(const QString& tileId) const;
};

class PersonFilmographyModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the person sheet's entry")
    Q_PROPERTY(QString name READ name NOTIFY headerChanged FINAL)
    Q_PROPERTY(QString department READ department NOTIFY headerChanged FINAL)
    Q_PROPERTY(QString biography READ biography NOTIFY detailsChanged FINAL)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY stateChanged FINAL)
    Q_PROPERTY(bool hasError READ hasError NOTIFY stateChanged FINAL)
    Q_PROPERTY(QString errorText READ errorText NOTIFY stateChanged FINAL)
    Q_PROPERTY(pellora::app::PersonCreditListModel* knownFor READ knownFor CONSTANT FINAL)
    Q_PROPERTY(bool hasKnownFor READ hasKnownFor NOTIFY detailsChanged FINAL)
    Q_PROPERTY(bool hasCrew READ hasCrew NOTIFY detailsChanged FINAL)
    Q_PROPERTY(pellora::app::PersonCreditListModel* crew READ crew CONSTANT FINAL)
public:
    // Without a catalogue (the sample catalogue) the sheet stays in its loading state.
    PersonFilmographyModel(std::shared_ptr<CatalogueServices> catalogue, ScreenHost host, core::PersonSummary person,
                           QObject* parent = nullptr);
    ~PersonFilmographyModel() override;

    const core::PersonSummary& person() const { return m_person; }
    QString name() const;
    QString department() const;
    QString biography() const;
    bool isLoading() const { return !m_details && !m_error; }
    bool hasError() const { return m_error.has_value(); }
    QString errorText() const { return m_error.value_or(QString()); }
    const std::optional<core::PersonDetails>& details() const { return m_details; }
    PersonCreditListModel* knownFor() const { return m_knownFor; }
    PersonCreditListModel* crew() const { return m_crew; }
    bool hasKnownFor() const { return m_knownFor->count() > 0; }
    bool hasCrew() const { return m_crew->count() > 0; }

    // The sheet came on screen (loads) or left it (the load is cancelled).
    Q_INVOKABLE void appear();
    Q_INVOKABLE void disappear();
    // "Done".
    Q_INVOKABLE void done();
    // A tile of either row: closes the sheet, then opens the tile's title.
    Q_INVOKABLE void open(const QString& tileId);

    asio::awaitable<void> load();
    // Another person presented while the sheet is up: it starts over with them.
    void present(core::PersonSummary person);

Q_SIGNALS:
    void headerChanged();
    void detailsChanged();
    void stateChanged();

private:
    void apply(Filmography filmography);

    std::shared_ptr<CatalogueServices> m_catalogue;
    ScreenHost m_host;
    core::PersonSummary m_person;
    std::optional<core::PersonDetails> m_details;
    core::PersonCredits m_credits;
    std::optional<QString> m_error;
    bool m_onScreen = false;
    PersonCreditListModel* m_knownFor;
    PersonCreditListModel* m_crew;
    ui::ViewTask m_load;
};

}  // namespace pellora::app
