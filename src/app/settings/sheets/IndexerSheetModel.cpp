#include "app/settings/sheets/IndexerSheetModel.hpp"

#include <QPointer>

#include "app/settings/SettingsRules.hpp"
#include "base/text/Text.hpp"
#include "ui/Localized.hpp"
#include "ui/ShownText.hpp"
#include "ui/TextConversion.hpp"

namespace pellora::app {

namespace {

asio::awaitable<ConnectionResult> torznabTest(std::shared_ptr<SettingsServices> settings, base::Url url,
                                              std::string key, std::optional<base::Url> solver) {
    co_return co_await settings->testIndexer(std::move(url), std::move(key), std::move(solver));
}

asio::awaitable<ConnectionResult> prowlarrTest(std::shared_ptr<SettingsServices> settings, base::Url url,
                                               std::string key) {
    co_return co_await settings->testProwlarr(std::move(url), std::move(key));
}

asio::awaitable<ConnectionResult> noTest() { co_return ConnectionResult{}; }

asio::awaitable<void> newRow(std::shared_ptr<SettingsServices> settings, core::Indexer row, std::string key) {
    co_await settings->addNewIndexer(std::move(row), std::move(key));
}

asio::awaitable<void> solverChange(std::shared_ptr<SettingsServices> settings, std::optional<base::Url> url,
                                   core::Indexer row) {
    co_await settings->setFlareSolverrURL(std::move(url), std::move(row));
}

asio::awaitable<void> connectionChange(std::shared_ptr<SettingsServices> settings, core::Indexer row, base::Url url,
                                       std::string key) {
    co_await settings->saveConnection(std::move(row), std::move(url), std::move(key));
}

}  // namespace

// --- The shared pattern ----------------------------------------------------------------------------

IndexerSheetModel::IndexerSheetModel(Presenter presenter, QObject* parent)
    : SettingsPaneModel(parent), m_presenter(std::move(presenter)) {}

void IndexerSheetModel::edited() {
    Q_EMIT fieldsChanged();
    Q_EMIT stateChanged();
}

void IndexerSheetModel::setName(const QString& value) {
    if (m_name == value) return;
    m_name = value;
    edited();
}

void IndexerSheetModel::setAddress(const QString& value) {
    if (m_address == value) return;
    m_address = value;
    edited();
}

void IndexerSheetModel::setApiKey(const QString& value) {
    if (m_apiKey == value) return;
    m_apiKey = value;
    edited();
}

void IndexerSheetModel::setSolverAddress(const QString& value) {
    if (m_solverAddress == value) return;
    m_solverAddress = value;
    edited();
}

QString IndexerSheetModel::errorText() const { return m_error ? ui::redactedForDisplay(*m_error) : QString(); }

void IndexerSheetModel::test() {
    if (!services() || !canTest()) return;
    m_isTesting = true;
    m_result.reset();
    Q_EMIT stateChanged();
    detach(testTask(QPointer<IndexerSheetModel>(this), runTest()));
}

asio::awaitable<void> IndexerSheetModel::testTask(QPointer<IndexerSheetModel> self,
                                                  asio::awaitable<ConnectionResult> work) {
    const ConnectionResult result = co_await std::move(work);
    if (!self) co_return;
    self->m_result = result;
    self->m_isTesting = false;
    Q_EMIT self->stateChanged();
}

void IndexerSheetModel::save() {
    if (!services() || !canSave()) return;
    m_isSaving = true;
    Q_EMIT stateChanged();
    detach(saveTask(QPointer<IndexerSheetModel>(this), m_presenter, failureSentence(), runSave()));
}

asio::awaitable<void> IndexerSheetModel::saveTask(QPointer<IndexerSheetModel> self, Presenter presenter,
                                                  QString sentence, asio::awaitable<void> work) {
    bool saved = false;
    try {
        co_await std::move(work);
        saved = true;
    } catch (...) {
    }
    if (!saved) {
        if (!self) co_return;
        self->m_error = sentence;
        self->m_isSaving = false;
        Q_EMIT self->stateChanged();
        co_return;
    }
    // The pane shows the stored state before the sheet goes.
    if (presenter.onSaved) co_await presenter.onSaved();
    if (self) {
        self->m_isSaving = false;
        Q_EMIT self->stateChanged();
    }
    if (presenter.dismiss) presenter.dismiss();
}

void IndexerSheetModel::cancel() {
    if (m_presenter.dismiss) m_presenter.dismiss();
}

// --- Add indexer -----------------------------------------------------------------------------------

AddIndexerSheetModel::AddIndexerSheetModel(Presenter presenter, QObject* parent)
    : IndexerSheetModel(std::move(presenter), parent) {}

bool AddIndexerSheetModel::canTest() const {
    return !isTesting() && validatedTorznabURL(ui::utf8(address())) &&
           validatedSolverAddress(ui::utf8(solverAddress())).valid;
}

bool AddIndexerSheetModel::canSave() const {
    return !isSaving() && validatedTorznabURL(ui::utf8(address())) &&
           validatedSolverAddress(ui::utf8(solverAddress())).valid && !blankSpacesAndTabs(ui::utf8(name()));
}

QString AddIndexerSheetModel::note() const {
    return addressKeyNote(ui::utf8(address()), ui::utf8(apiKey())).value_or(QString());
}

asio::awaitable<ConnectionResult> AddIndexerSheetModel::runTest() {
    return torznabTest(services(), *validatedTorznabURL(ui::utf8(address())),
                       keptAPIKey(ui::utf8(address()), ui::utf8(apiKey())),
                       validatedSolverAddress(ui::utf8(solverAddress())).url);
}

asio::awaitable<void> AddIndexerSheetModel::runSave() {
    const base::Url url = *validatedTorznabURL(ui::utf8(address()));
    const std::optional<base::Url> solver = validatedSolverAddress(ui::utf8(solverAddress())).url;
    const std::string trimmedName(base::trimSpacesAndTabs(ui::utf8(name())));
    return newRow(services(), core::Indexer::torznab(trimmedName, url, 25, 1, solver, base::Uuid::random()),
                  keptAPIKey(ui::utf8(address()), ui::utf8(apiKey())));
}

QString AddIndexerSheetModel::failureSentence() const {
    return ui::localized("Couldn't save the indexer. Is the name already used?");
}

// --- Add Prowlarr ----------------------------------------------------------------------------------

AddProwlarrSheetModel::AddProwlarrSheetModel(Presenter presenter, QObject* parent)
    : IndexerSheetModel(std::move(presenter), parent) {
    setName(QStringLiteral("Prowlarr"));
}

bool AddProwlarrSheetModel::canTest() const {
    return !isTesting() && validatedServiceURL(ui::utf8(address())) && !blankWithNewlines(ui::utf8(apiKey()));
}

bool AddProwlarrSheetModel::canSave() const {
    return !isSaving() && validatedServiceURL(ui::utf8(address())) && !blankWithNewlines(ui::utf8(apiKey())) &&
           !blankSpacesAndTabs(ui::utf8(name()));
}

asio::awaitable<ConnectionResult> AddProwlarrSheetModel::runTest() {
    return prowlarrTest(services(), *validatedServiceURL(ui::utf8(address())), ui::utf8(apiKey()));
}

asio::awaitable<void> AddProwlarrSheetModel::runSave() {
    const base::Url url = *validatedServiceURL(ui::utf8(address()));
    const std::string trimmedName(base::trimSpacesAndTabs(ui::utf8(name())));
    return newRow(services(), core::Indexer::prowlarr(trimmedName, url, 25, base::Uuid::random()), ui::utf8(apiKey()));
}

QString AddProwlarrSheetModel::failureSentence() const {
    return ui::localized("Couldn't save this Prowlarr connection. Is the name already in use?");
}

// --- Challenge solver ------------------------------------------------------------------------------

EditIndexerSolverSheetModel::EditIndexerSolverSheetModel(core::Indexer row, Presenter presenter, QObject* parent)
    : IndexerSheetModel(std::move(presenter), parent), m_row(std::move(row)) {
    setAddress(ui::qtext(m_row.flareSolverrURL.value_or(std::string())));
}

bool EditIndexerSolverSheetModel::canSave() const {
    return !isSaving() && validatedSolverAddress(ui::utf8(address())).valid;
}

asio::awaitable<ConnectionResult> EditIndexerSolverSheetModel::runTest() { return noTest(); }

asio::awaitable<void> EditIndexerSolverSheetModel::runSave() {
    return solverChange(services(), validatedSolverAddress(ui::utf8(address())).url, m_row);
}

// --- Remote connection -----------------------------------------------------------------------------

EditRemoteIndexerSheetModel::EditRemoteIndexerSheetModel(core::Indexer row, Presenter presenter, QObject* parent)
    : IndexerSheetModel(std::move(presenter), parent), m_row(std::move(row)) {
    setAddress(ui::qtext(m_row.baseURL));
}

QString EditRemoteIndexerSheetModel::title() const { return ui::localized("Configure %1").arg(ui::qtext(m_row.name)); }

QString EditRemoteIndexerSheetModel::addressLabel() const {
    return isProwlarr() ? ui::localized("Prowlarr URL") : ui::localized("Jackett Torznab URL");
}

QString EditRemoteIndexerSheetModel::caption() const {
    return isProwlarr() ? ui::localized(
                              "Use your Prowlarr server address. The API key stays on this computer, readable only "
                              "by you.")
                        : ui::localized(
                              "Use Jackett's all-indexers Torznab URL. The API key stays on this computer, readable "
                              "only by you.");
}

bool EditRemoteIndexerSheetModel::canTest() const {
    return !isTesting() && validatedServiceURL(ui::utf8(address())) && !blankWithNewlines(ui::utf8(apiKey()));
}

bool EditRemoteIndexerSheetModel::canSave() const {
    return !isSaving() && validatedServiceURL(ui::utf8(address())) && !blankWithNewlines(ui::utf8(apiKey()));
}

void EditRemoteIndexerSheetModel::servicesDidChange() {
    IndexerSheetModel::servicesDidChange();
    if (services()) {
        detach(loadStoredKey(QPointer<EditRemoteIndexerSheetModel>(this), services(),
                             m_row.credentialRef.value_or(std::string())));
    }
}

asio::awaitable<void> EditRemoteIndexerSheetModel::loadStoredKey(QPointer<EditRemoteIndexerSheetModel> self,
                                                                 std::shared_ptr<SettingsServices> settings,
                                                                 std::string account) {
    std::optional<std::string> stored = co_await settings->secret(std::move(account));
    // A key typed meanwhile is the user's and stays.
    if (self && self->apiKey().isEmpty()) self->setApiKey(ui::qtext(stored.value_or(std::string())));
}

asio::awaitable<ConnectionResult> EditRemoteIndexerSheetModel::runTest() {
    const base::Url url = *validatedServiceURL(ui::utf8(address()));
    // Jackett is tested directly, never through a challenge solver.
    if (isProwlarr()) return prowlarrTest(services(), url, ui::utf8(apiKey()));
    return torznabTest(services(), url, ui::utf8(apiKey()), std::nullopt);
}

asio::awaitable<void> EditRemoteIndexerSheetModel::runSave() {
    return connectionChange(services(), m_row, *validatedServiceURL(ui::utf8(address())), ui::utf8(apiKey()));
}

QString EditRemoteIndexerSheetModel::failureSentence() const {
    return ui::localized("Couldn't save this connection. Check the URL and API key, then try again.");
}

}  // namespace pellora::app
