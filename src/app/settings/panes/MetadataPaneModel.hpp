#pragma once
// The Metadata pane: the TMDB key field with Test, Save and Remove, the result line and the
// failed save's sentence. Test with an empty field tests the stored key; Save stores off the main
// thread and stays disabled while it runs, so a double click saves once. Main thread only.

#include <optional>

#include <qqmlintegration.h>
#include <QPointer>
#include <QString>
#include <QUrl>

#include "app/settings/SettingsPaneModel.hpp"

namespace pellora::app {

class MetadataPaneModel : public pellora::app::SettingsPaneModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString key READ key WRITE setKey NOTIFY keyChanged FINAL)
    Q_PROPERTY(QString keyPrompt READ keyPrompt NOTIFY hasStoredKeyChanged FINAL)
    Q_PROPERTY(bool hasStoredKey READ hasStoredKey NOTIFY hasStoredKeyChanged FINAL)
    Q_PROPERTY(bool canTest READ canTest NOTIFY stateChanged FINAL)
    Q_PROPERTY(bool canSave READ canSave NOTIFY stateChanged FINAL)
    Q_PROPERTY(bool isTesting READ isTesting NOTIFY stateChanged FINAL)
    Q_PROPERTY(pellora::app::ResultLineValue resultLine READ resultLineValue NOTIFY stateChanged FINAL)
    Q_PROPERTY(QString saveError READ saveError NOTIFY stateChanged FINAL)
    Q_PROPERTY(QUrl keyPage READ keyPage CONSTANT FINAL)
public:
    explicit MetadataPaneModel(QObject* parent = nullptr);
    ~MetadataPaneModel() override;

    const QString& key() const { return m_key; }
    void setKey(const QString& key);
    bool hasStoredKey() const;
    QString keyPrompt() const;
    bool canTest() const;
    bool canSave() const;
    bool isTesting() const { return m_isTesting; }
    bool isSaving() const { return m_isSaving; }
    const std::optional<ConnectionResult>& result() const { return m_result; }
    ResultLineValue resultLineValue() const { return resultLine(m_result, m_isTesting); }
    QString saveError() const;
    static QUrl keyPage();

    Q_INVOKABLE void test();
    Q_INVOKABLE void save();
    Q_INVOKABLE void remove();

Q_SIGNALS:
    void keyChanged();
    void hasStoredKeyChanged();
    void stateChanged();

protected:
    void servicesDidChange() override;

private:
    static asio::awaitable<void> runTest(QPointer<MetadataPaneModel> self, std::shared_ptr<SettingsServices> settings,
                                         std::string trimmed);
    static asio::awaitable<void> runSave(QPointer<MetadataPaneModel> self, std::shared_ptr<SettingsServices> settings,
                                         std::string key, bool removing);

    QString m_key;
    bool m_isTesting = false;
    bool m_isSaving = false;
    std::optional<ConnectionResult> m_result;
    std::optional<QString> m_saveError;
    QMetaObject::Connection m_keyObserver;
};

}  // namespace pellora::app
