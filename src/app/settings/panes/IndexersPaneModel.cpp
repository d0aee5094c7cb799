/*
 * Loads the stored indexers through the shared services, shows them as list rows, and runs the row
 * actions as coroutines. What the list shows comes from m_indexers, m_results and m_testing
 * together, so a change to one of them must be followed by refreshRows. An action looks its row up
 * by id and hands a copy, a QPointer to the pane and the services to a detached coroutine, which
 * may outlive the pane and therefore tests the pointer after waiting. Changes to stored rows end
 * in reloadTask, which reads the list afresh.
 */
#include "app/settings/panes/IndexersPaneModel.hpp"

#include <algorithm>

#include "app/settings/SettingsRules.hpp"
#include "ui/Localized.hpp"
#include "ui/TextConversion.hpp"

namespace pellora::app {

namespace {

// This text is the key for results, running tests, list rows and the ids passed in from QML, so
// all of them must use the same upper-case form.
QString idText(const core::Indexer& row) { return ui::qtext(row.id.upperText()); }

// Must agree with configure(), which opens the remote sheet for Prowlarr and Jackett and the
// solver sheet for the one remaining kind, Torznab.
bool hasConfigureButton(const core::Indexer& row) {
    const IndexerKind kind = indexerKind(row.implementation);
    return kind != IndexerKind::builtInProvider && kind != IndexerKind::torlock;
}

}  // namespace

// --- Rows -----------------------------------------------------------------------------------------

IndexerRowListModel::IndexerRowListModel(QObject* parent)
    : ui::KeyedListModel({"name", "detail", "note", "enabled", "configurable", "resultLine", "testing", "removeLabel"},
                         parent) {}

// Each row starts with its id, followed by eight values in the order of the role names given to
// the constructor; adding or moving a role means changing both places.
void IndexerRowListModel::setRows(const std::vector<core::Indexer>& rows,
                                  const QHash<QString, ConnectionResult>& results, const std::set<QString>& testing) {
    std::vector<QString> ids;
    std::vector<Row> values;
    for (const core::Indexer& row : rows) {
        const QString id = idText(row);
        const QString name = ui::qtext(row.name);
        const bool isTesting = testing.count(id) > 0;
        std::optional<ConnectionResult> result;
        if (const auto found = results.constFind(id); found != results.constEnd()) result = *found;
        ids.push_back(id);
        const QString detail = kindLabel(row.implementation) + QStringLiteral(" · ") + endpointLabel(row);
        values.push_back(Row{QVariant(id), QVariant(name), QVariant(detail),
                             QVariant(statusNote(row).value_or(QString())), QVariant(row.enabled),
                             QVariant(hasConfigureButton(row)), QVariant::fromValue(resultLine(result, isTesting)),
                             QVariant(isTesting), QVariant(ui::localized("Remove %1").arg(name))});
    }
    applyRows(ids, std::move(values));
}

// --- The pane -------------------------------------------------------------------------------------

IndexersPaneModel::IndexersPaneModel(QObject* parent)
    : SettingsPaneModel(parent), m_rowsModel(new IndexerRowListModel(this)), m_reload(this) {}

IndexersPaneModel::~IndexersPaneModel() { QObject::disconnect(m_countObserver); }

void IndexersPaneModel::servicesDidChange() {
    // The previous services object may live on elsewhere, so its signal is cut before another is
    // observed; on an empty connection this does nothing.
    QObject::disconnect(m_countObserver);
    if (services()) {
        m_countObserver = QObject::connect(services().get(), &SettingsServices::indexerCountChanged, this,
                                           [this] { runReloadTask(); });
    }
    // Cleared here because runReloadTask returns early while the pane is inactive and would leave
    // the old rows in place.
    if (!services()) applyRows({});
    runReloadTask();
}

void IndexersPaneModel::setActive(bool active) {
    if (m_active == active) return;
    m_active = active;
    Q_EMIT activeChanged();
    if (active) {
        runReloadTask();
    } else {
        // Leaving the screen stops the running reload but keeps the rows already read; coming back
        // starts a new one.
        m_reload.cancel();
    }
}

void IndexersPaneModel::runReloadTask() {
    if (!m_active) return;
    // The value -1 keeps having no services distinct from a count of 0 enabled indexers.
    const int count = services() ? services()->indexerCount() : -1;
    m_reload.run(QVariant(count), [this] { return reloadTask(QPointer<IndexersPaneModel>(this), services()); });
}

void IndexersPaneModel::detachReload() { detach(reloadTask(QPointer<IndexersPaneModel>(this), services())); }

asio::awaitable<void> IndexersPaneModel::reload() {
    co_await reloadTask(QPointer<IndexersPaneModel>(this), services());
}

// Static and fed by value, so the coroutine frame owns what it needs if the pane is destroyed
// during a wait. The pointer is tested anew after each wait, and the readiness is refreshed even
// when the pane has gone. Without services it lists no rows and still emits reloaded.
asio::awaitable<void> IndexersPaneModel::reloadTask(QPointer<IndexersPaneModel> self,
                                                    std::shared_ptr<SettingsServices> settings) {
    std::vector<core::Indexer> rows;
    if (settings) {
        try {
            rows = co_await settings->indexers();
        } catch (...) {
            rows.clear();  // shown as none
        }
    }
    if (self) self->applyRows(std::move(rows));
    if (settings) co_await settings->refreshReadiness();
    if (self) Q_EMIT self->reloaded();
}

void IndexersPaneModel::applyRows(std::vector<core::Indexer> rows) {
    // Results and running tests are left alone: they are keyed by id, so they reattach to the same
    // rows after a reload.
    m_indexers = std::move(rows);
    refreshRows();
}

void IndexersPaneModel::refreshRows() { m_rowsModel->setRows(m_indexers, m_results, m_testing); }

// Returns a copy because a reload may replace m_indexers while a coroutine is still working with
// the row.
std::optional<core::Indexer> IndexersPaneModel::row(const QString& id) const {
    const auto found =
        std::find_if(m_indexers.begin(), m_indexers.end(), [&](const core::Indexer& row) { return idText(row) == id; });
    if (found == m_indexers.end()) return std::nullopt;
    return *found;
}

void IndexersPaneModel::setEnabled(const QString& id, bool enabled) {
    const std::optional<core::Indexer> found = row(id);
    if (!found || !services()) return;
    const IndexerKind kind = indexerKind(found->implementation);
    // Only switching on a Prowlarr or Jackett row asks for a key; switching off goes straight to
    // the store.
    const bool needsKey = enabled && (kind == IndexerKind::prowlarr || kind == IndexerKind::jackett);
    // The lambda captures nothing and takes everything as parameters: those are copied into the
    // coroutine frame, whereas captures would die with the lambda object when this method returns.
    auto task = [](QPointer<IndexersPaneModel> self, std::shared_ptr<SettingsServices> settings, core::Indexer row,
                   bool enabled, bool needsKey) -> asio::awaitable<void> {
        if (needsKey) {
            const std::optional<std::string> key = co_await settings->secret(row.credentialRef.value_or(std::string()));
            if (!key || key->empty()) {
                // Nothing is stored: the connection sheet asks for the key first.
                if (self) self->openRemote(row);
                // Ends before the store is touched, so the row's stored state stays as it was
                // while the sheet is open.
                co_return;
            }
        }
        co_await settings->setIndexerEnabled(row.id, enabled);
        co_await reloadTask(self, settings);
    };
    detach(task(QPointer<IndexersPaneModel>(this), services(), *found, enabled, needsKey));
}

void IndexersPaneModel::test(const QString& id) {
    const std::optional<core::Indexer> found = row(id);
    // A row whose test is still running is left alone; its id stays in m_testing until testTask
    // erases it, so one row never has two tests at once.
    if (!found || !services() || isTesting(id)) return;
    std::optional<base::Url> url = base::Url::parse(found->baseURL);
    if (!url) return;
    m_testing.insert(id);
    // The old result goes before the refresh, so the row shows the running test without an
    // outdated outcome beside it.
    m_results.remove(id);
    refreshRows();
    detach(testTask(QPointer<IndexersPaneModel>(this), services(), *found, std::move(*url)));
}

asio::awaitable<void> IndexersPaneModel::testTask(QPointer<IndexersPaneModel> self,
                                                  std::shared_ptr<SettingsServices> settings, core::Indexer row,
                                                  base::Url url) {
    std::string key = (co_await settings->secret(row.credentialRef.value_or(std::string()))).value_or(std::string());
    ConnectionResult result;
    // The kind decides the call: Jackett is tested as an indexer without a solver, while Torlock
    // and Torznab pass the row's solver address, or none if it is absent or does not parse.
    switch (indexerKind(row.implementation)) {
        case IndexerKind::prowlarr:
            result = co_await settings->testProwlarr(std::move(url), std::move(key));
            break;
        case IndexerKind::builtInProvider:
            result = co_await settings->testBuiltInProvider(row, std::move(key));
            break;
        case IndexerKind::jackett:
            result = co_await settings->testIndexer(std::move(url), std::move(key), std::nullopt);
            break;
        case IndexerKind::torlock:
        case IndexerKind::torznab: {
            std::optional<base::Url> solver;
            if (row.flareSolverrURL) solver = base::Url::parse(*row.flareSolverrURL);
            result = co_await settings->testIndexer(std::move(url), std::move(key), std::move(solver));
            break;
        }
    }
    if (!self) co_return;
    const QString id = idText(row);
    // Filed by id, not position, since the list may have been reloaded during the test. A result
    // for a row removed meanwhile is kept but not shown, because setRows walks only the current
    // rows.
    self->m_results.insert(id, result);
    self->m_testing.erase(id);
    self->refreshRows();
}

void IndexersPaneModel::remove(const QString& id) {
    const std::optional<core::Indexer> found = row(id);
    if (!found || !services()) return;
    auto task = [](QPointer<IndexersPaneModel> self, std::shared_ptr<SettingsServices> settings,
                   core::Indexer row) -> asio::awaitable<void> {
        // The row leaves the list only with the reload that follows, so what is shown comes from
        // the store and not from an assumed deletion.
        co_await settings->deleteIndexer(std::move(row));
        co_await reloadTask(self, settings);
    };
    detach(task(QPointer<IndexersPaneModel>(this), services(), *found));
}

IndexerSheetModel::Presenter IndexersPaneModel::presenter(std::function<void()> close) {
    const QPointer<IndexersPaneModel> self(this);
    const auto settings = services();
    // onSaved is a plain lambda that returns reloadTask's awaitable; the arguments are copied into
    // that coroutine, so it does not depend on the lambda's captures later.
    return {.onSaved = [self, settings]() -> asio::awaitable<void> { return reloadTask(self, settings); },
            .dismiss = std::move(close)};
}

template <class Sheet>
void IndexersPaneModel::closeSheet(QPointer<Sheet>& sheet) {
    // The member is cleared and announced first, so bindings let go of the sheet before it is
    // destroyed. Deletion is deferred because the close request can come from the sheet's own
    // code, which must still be able to return. A second close finds null and does nothing.
    if (!sheet) return;
    Sheet* closing = sheet;
    sheet = nullptr;
    Q_EMIT sheetsChanged();
    closing->deleteLater();
}

void IndexersPaneModel::showAdd() {
    if (m_addSheet) return;
    const QPointer<IndexersPaneModel> self(this);
    m_addSheet = new AddIndexerSheetModel(presenter([self] {
                                              if (self) self->closeSheet(self->m_addSheet);
                                          }),
                                          this);
    // Services are set before the signal, so the view meets a sheet that already has them.
    m_addSheet->setServices(services());
    Q_EMIT sheetsChanged();
}

void IndexersPaneModel::showAddProwlarr() {
    if (m_addProwlarrSheet) return;
    const QPointer<IndexersPaneModel> self(this);
    m_addProwlarrSheet = new AddProwlarrSheetModel(presenter([self] {
                                                       if (self) self->closeSheet(self->m_addProwlarrSheet);
                                                   }),
                                                   this);
    m_addProwlarrSheet->setServices(services());
    Q_EMIT sheetsChanged();
}

void IndexersPaneModel::openRemote(const core::Indexer& row) {
    // Reached from configure() and from setEnabled() when a key is absent. While one remote sheet
    // is open, a request for another row is ignored.
    if (m_remoteSheet) return;
    const QPointer<IndexersPaneModel> self(this);
    m_remoteSheet = new EditRemoteIndexerSheetModel(row, presenter([self] {
                                                        if (self) self->closeSheet(self->m_remoteSheet);
                                                    }),
                                                    this);
    m_remoteSheet->setServices(services());
    Q_EMIT sheetsChanged();
}

void IndexersPaneModel::configure(const QString& id) {
    const std::optional<core::Indexer> found = row(id);
    if (!found || !hasConfigureButton(*found)) return;
    const IndexerKind kind = indexerKind(found->implementation);
    if (kind == IndexerKind::prowlarr || kind == IndexerKind::jackett) {
        openRemote(*found);
        return;
    }
    if (m_solverSheet) return;
    const QPointer<IndexersPaneModel> self(this);
    m_solverSheet = new EditIndexerSolverSheetModel(*found, presenter([self] {
        if (self) self->closeSheet(self->m_solverSheet);
    }),
                                                    this);
    m_solverSheet->setServices(services());
    Q_EMIT sheetsChanged();
}

}  // namespace pellora::app
