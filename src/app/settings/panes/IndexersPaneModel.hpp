#pragma once
// The Indexers pane: every stored row with its kind, endpoint and note, its switch, Test,
// Configure… and remove actions, each row's last test result, and the four sheets it presents
// (made when opened, gone when dismissed). Rows reload when the pane appears, when the enabled
// count changes while it is shown, after each change and when a sheet saved; a reload keeps the
// results. Main thread only.

#include <memory>
#include <optional>
#include <set>
#include <vector>

#include <qqmlintegration.h>
#include <QHash>
#include <QPointer>

#include "app/settings/SettingsPaneModel.hpp"
#include "app/settings/sheets/IndexerSheetModel.hpp"
#include "core/records/Indexer.hpp"
#include "ui/ViewTask.hpp"
#include "ui/models/KeyedListModel.hpp"

namespace pellora::app {

// The rows keyed by the indexer's id.
class IndexerRowListModel : public pellora::ui::KeyedListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Filled by the indexers pane")
public:
    explicit IndexerRowListModel(QObject* parent = nullptr);
    void setRows(const std::vector<core::Indexer>& rows, const QHash<QString, ConnectionResult>& results,
                 const std::set<QString>& testing);
};

class IndexersPaneModel : public pellora::app::SettingsPaneModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(pellora::app::IndexerRowListModel* rows READ rows CONSTANT FINAL)
    // Whether the pane is on screen: the reload task runs only then.
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged FINAL)
    Q_PROPERTY(pellora::app::AddIndexerSheetModel* addSheet READ addSheet NOTIFY sheetsChanged FINAL)
    Q_PROPERTY(pellora::app::AddProwlarrSheetModel* addProwlarrSheet READ addProwlarrSheet NOTIFY sheetsChanged FINAL)
    Q_PROPERTY(pellora::app::EditIndexerSolverSheetModel* solverSheet READ solverSheet NOTIFY sheetsChanged FINAL)
    Q_PROPERTY(pellora::app::EditRemoteIndexerSheetModel* remoteSheet READ remoteSheet NOTIFY sheetsChanged FINAL)
public:
    explicit IndexersPaneModel(QObject* parent = nullptr);
    ~IndexersPaneModel() override;

    IndexerRowListModel* rows() const { return m_rowsModel; }
    const std::vector<core::Indexer>& indexers() const { return m_indexers; }
    const QHash<QString, ConnectionResult>& results() const { return m_results; }
    bool isTesting(const QString& id) const { return m_testing.count(id) > 0; }
    bool active() const { return m_active; }
    void setActive(bool active);
    AddIndexerSheetModel* addSheet() const { return m_addSheet; }
    AddProwlarrSheetModel* addProwlarrSheet() const { return m_addProwlarrSheet; }
    EditIndexerSolverSheetModel* solverSheet() const { return m_solverSheet; }
    EditRemoteIndexerSheetModel* remoteSheet() const { return m_remoteSheet; }

    // By the row's id (upper-case UUID text).
    Q_INVOKABLE void setEnabled(const QString& id, bool enabled);
    Q_INVOKABLE void test(const QString& id);
    Q_INVOKABLE void configure(const QString& id);
    Q_INVOKABLE void remove(const QString& id);
    Q_INVOKABLE void showAdd();
    Q_INVOKABLE void showAddProwlarr();

    // Reads the rows again, then the readiness. Never fails: a failed read lists none.
    asio::awaitable<void> reload();

Q_SIGNALS:
    void activeChanged();
    void sheetsChanged();
    // A reload finished (tests wait for it).
    void reloaded();

protected:
    void servicesDidChange() override;

private:
    static asio::awaitable<void> reloadTask(QPointer<IndexersPaneModel> self,
                                            std::shared_ptr<SettingsServices> settings);
    static asio::awaitable<void> testTask(QPointer<IndexersPaneModel> self, std::shared_ptr<SettingsServices> settings,
                                          core::Indexer row, base::Url url);
    std::optional<core::Indexer> row(const QString& id) const;
    void runReloadTask();
    void detachReload();
    void applyRows(std::vector<core::Indexer> rows);
    void refreshRows();
    IndexerSheetModel::Presenter presenter(std::function<void()> close);
    void openRemote(const core::Indexer& row);
    template <class Sheet>
    void closeSheet(QPointer<Sheet>& sheet);

    IndexerRowListModel* m_rowsModel;
    std::vector<core::Indexer> m_indexers;
    QHash<QString, ConnectionResult> m_results;
    std::set<QString> m_testing;
    bool m_active = false;
    ui::ViewTask m_reload;
    QMetaObject::Connection m_countObserver;
    QPointer<AddIndexerSheetModel> m_addSheet;
    QPointer<AddProwlarrSheetModel> m_addProwlarrSheet;
    QPointer<EditIndexerSolverSheetModel> m_solverSheet;
    QPointer<EditRemoteIndexerSheetModel> m_remoteSheet;
};

}  // namespace pellora::app
