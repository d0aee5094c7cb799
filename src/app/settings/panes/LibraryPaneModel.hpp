#pragma once
// The Library pane's stored part, the quality preset new titles get: seeded once from
// "defaultQualityPreset" (Balanced when absent or unknown), written back only when the choice
// changes to another preset; and the folder texts it shows, under the videos folder. Main thread.

#include <memory>

#include <qqmlintegration.h>
#include <QObject>
#include <QString>
#include <QStringList>

namespace pellora::base {
class Preferences;
}

namespace pellora::app {

class LibraryPaneModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QList<QString> presetNames READ presetNames CONSTANT)
    Q_PROPERTY(int presetIndex READ presetIndex WRITE setPresetIndex NOTIFY presetIndexChanged)
    Q_PROPERTY(QString presetDescription READ presetDescription NOTIFY presetIndexChanged)
    Q_PROPERTY(QString moviesFolder READ moviesFolder CONSTANT)
    Q_PROPERTY(QString tvFolder READ tvFolder CONSTANT)
public:
    explicit LibraryPaneModel(QObject* parent = nullptr);
    LibraryPaneModel(std::shared_ptr<base::Preferences> preferences, QString home, QObject* parent = nullptr);

    static QStringList presetNames();
    int presetIndex() const { return m_presetIndex; }
    void setPresetIndex(int index);
    QString presetDescription() const;
    QString moviesFolder() const;
    QString tvFolder() const;

Q_SIGNALS:
    void presetIndexChanged();

private:
    std::shared_ptr<base::Preferences> m_preferences;
    QString m_home;
    int m_presetIndex = 1;
};

}  // namespace pellora::app
