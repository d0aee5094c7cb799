#pragma once
// The four indexer sheets: adding a Torznab indexer, adding a Prowlarr connection, a row's
// challenge solver, and the address and key of a stored Jackett or Prowlarr connection. Each
// derives the enabled state of its buttons from the field texts, shows a test in its result line,
// and saves in a task that awaits the pane's completion before the sheet is dismissed; a refused
// save shows one fixed sentence and keeps the sheet open. While a save runs its button is
// disabled, so a double click saves once. Tests and saves run to their end when the sheet goes.
// Main thread only.

#include <functional>
#include <optional>
#include <string>

#include <qqmlintegration.h>
#include <QPointer>
#include <QString>

#include "app/settings/SettingsPaneModel.hpp"
#include "core/records/Indexer.hpp"
#include "ui/TextConversion.hpp"

namespace pellora::app {

class IndexerSheetModel : public pellora::app::SettingsPaneModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the indexers pane")
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY fieldsChanged FINAL)
    Q_PROPERTY(QString address READ address WRITE setAddress NOTIFY fieldsChanged FINAL)
    Q_PROPERTY(QString apiKey READ apiKey WRITE setApiKey NOTIFY fieldsChanged FINAL)
    Q_PROPERTY(QString solverAddress READ solverAddress WRITE setSolverAddress NOTIFY fieldsChanged FINAL)
    Q_PROPERTY(bool canTest READ canTest NOTIFY stateChanged FINAL)
    Q_PROPERTY(bool canSave READ canSave NOTIFY stateChanged FINAL)
    Q_PROPERTY(bool isTesting READ isTesting NOTIFY stateChanged FINAL)
    Q_PROPERTY(bool isSaving READ isSaving NOTIFY stateChanged FINAL)
    Q_PROPERTY(pellora::app::ResultLineValue resultLine READ resultLineValue NOTIFY stateChanged FINAL)
    Q_PROPERTY(QString error READ errorText NOTIFY stateChanged FINAL)
    // A sentence under the fields about what the save keeps; empty when none.
    Q_PROPERTY(QString note READ note NOTIFY stateChanged FINAL)
public:
    // What the sheet tells its presenter: the pane's reload after a save, and the close.
    struct Presenter {
        std::function<asio::awaitable<void>()> onSaved;
        std::function<void()> dismiss;
    };

    explicit IndexerSheetModel(Presenter presenter, QObject* parent = nullptr);

    const QString& name() const { return m_name; }
    void setName(const QString& value);
    const QString& address() const { return m_address; }
    void setAddress(const QString& value);
    const QString& apiKey() const { return m_apiKey; }
    void setApiKey(const QString& value);
    const QString& solverAddress() const { return m_solverAddress; }
    void setSolverAddress(const QString& value);

    virtual bool canTest() const { return false; }
    virtual bool canSave() const = 0;
    bool isTesting() const { return m_isTesting; }
    bool isSaving() const { return m_isSaving; }
    const std::optional<ConnectionResult>& result() const { return m_result; }
    ResultLineValue resultLineValue() const { return resultLine(m_result, m_isTesting); }
    const std::optional<QString>& error() const { return m_error; }
    QString errorText() const;
    virtual QString note() const { return {}; }

    Q_INVOKABLE void test();
    Q_INVOKABLE void save();
    Q_INVOKABLE void cancel();

Q_SIGNALS:
    void fieldsChanged();
    void stateChanged();

protected:
    // The sheet's test and save, with the fields and services read at the call (the work itself
    // may run after the sheet has gone); the save throws to show `failureSentence`.
    virtual asio::awaitable<ConnectionResult> runTest() = 0;
    virtual asio::awaitable<void> runSave() = 0;
    virtual QString failureSentence() const = 0;
    void servicesDidChange() override { Q_EMIT stateChanged(); }

private:
    static asio::awaitable<void> testTask(QPointer<IndexerSheetModel> self, asio::awaitable<ConnectionResult> work);
    static asio::awaitable<void> saveTask(QPointer<IndexerSheetModel> self, Presenter presenter, QString sentence,
                                          asio::awaitable<void> work);
    void edited();

    Presenter m_presenter;
    QString m_name;
    QString m_address;
    QString m_apiKey;
    QString m_solverAddress;
    bool m_isTesting = false;
    bool m_isSaving = false;
    std::optional<ConnectionResult> m_result;
    std::optional<QString> m_error;
};

// A Torznab indexer typed in by hand, with an optional challenge solver.
class AddIndexerSheetModel : public pellora::app::IndexerSheetModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the indexers pane")
public:
    explicit AddIndexerSheetModel(Presenter presenter, QObject* parent = nullptr);
    bool canTest() const override;
    bool canSave() const override;
    QString note() const override;

protected:
    asio::awaitable<ConnectionResult> runTest() override;
    asio::awaitable<void> runSave() override;
    QString failureSentence() const override;
};

// A connection to a Prowlarr server.
class AddProwlarrSheetModel : public pellora::app::IndexerSheetModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the indexers pane")
public:
    explicit AddProwlarrSheetModel(Presenter presenter, QObject* parent = nullptr);
    bool canTest() const override;
    bool canSave() const override;

protected:
    asio::awaitable<ConnectionResult> runTest() override;
    asio::awaitable<void> runSave() override;
    QString failureSentence() const override;
};

// One Torznab row's challenge solver (the address field is `address`); a blank field clears it.
class EditIndexerSolverSheetModel : public pellora::app::IndexerSheetModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the indexers pane")
    Q_PROPERTY(QString indexerName READ indexerName CONSTANT FINAL)
public:
    EditIndexerSolverSheetModel(core::Indexer row, Presenter presenter, QObject* parent = nullptr);
    QString indexerName() const { return ui::qtext(m_row.name); }
    const core::Indexer& row() const { return m_row; }
    bool canSave() const override;

protected:
    asio::awaitable<ConnectionResult> runTest() override;
    asio::awaitable<void> runSave() override;
    QString failureSentence() const override { return {}; }

private:
    core::Indexer m_row;
};

// A stored Jackett or Prowlarr connection's address and key; the stored key is read when the
// sheet is made.
class EditRemoteIndexerSheetModel : public pellora::app::IndexerSheetModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the indexers pane")
    Q_PROPERTY(QString title READ title CONSTANT FINAL)
    Q_PROPERTY(QString addressLabel READ addressLabel CONSTANT FINAL)
    Q_PROPERTY(QString caption READ caption CONSTANT FINAL)
public:
    EditRemoteIndexerSheetModel(core::Indexer row, Presenter presenter, QObject* parent = nullptr);
    bool isProwlarr() const { return m_row.implementation == "prowlarr"; }
    QString title() const;
    QString addressLabel() const;
    QString caption() const;
    const core::Indexer& row() const { return m_row; }
    bool canTest() const override;
    bool canSave() const override;

protected:
    asio::awaitable<ConnectionResult> runTest() override;
    asio::awaitable<void> runSave() override;
    QString failureSentence() const override;
    void servicesDidChange() override;

private:
    static asio::awaitable<void> loadStoredKey(QPointer<EditRemoteIndexerSheetModel> self,
                                               std::shared_ptr<SettingsServices> settings, std::string account);

    core::Indexer m_row;
};

}  // namespace pellora::app
