#pragma once
// The Downloads pane: the download folder (chosen, or the default "Pellora" in the videos folder)
// with the home folder written "~", Choose… and Reset, the free space of its volume (measured on a
// thread of its own when the pane appears and when a folder is chosen, at the nearest existing
// ancestor, so a hung mount never holds the window), and the speed and network switches, which are
// view state or fixed. Only the folder is stored. Main thread only.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

#include <qqmlintegration.h>
#include <QObject>
#include <QString>
#include <QUrl>

namespace pellora::base {
class Preferences;
}

namespace pellora::app {

class DownloadsPaneModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString folderText READ folderText NOTIFY folderChanged)
    Q_PROPERTY(QUrl folderUrl READ folderUrl NOTIFY folderChanged)
    Q_PROPERTY(bool isDefault READ isDefault NOTIFY folderChanged)
    Q_PROPERTY(QString freeSpaceText READ freeSpaceText NOTIFY freeSpaceChanged)
    Q_PROPERTY(double limit READ limit WRITE setLimit NOTIFY limitChanged)
    Q_PROPERTY(QString limitText READ limitText NOTIFY limitChanged)
    Q_PROPERTY(bool killSwitch READ killSwitch WRITE setKillSwitch NOTIFY killSwitchChanged)
public:
    explicit DownloadsPaneModel(QObject* parent = nullptr);
    DownloadsPaneModel(std::shared_ptr<base::Preferences> preferences, std::filesystem::path home,
                       QObject* parent = nullptr);

    const std::filesystem::path& folder() const { return m_folder; }
    QString folderText() const;
    QUrl folderUrl() const;
    bool isDefault() const { return m_isDefault; }
    const std::optional<std::int64_t>& freeBytes() const { return m_freeBytes; }
    QString freeSpaceText() const;
    double limit() const { return m_limit; }
    void setLimit(double limit);
    QString limitText() const;
    bool killSwitch() const { return m_killSwitch; }
    void setKillSwitch(bool on);

    // The pane came on screen: the free space is measured again.
    Q_INVOKABLE void appear();
    // The folder chooser's answer: a local folder is stored; anything else changes nothing.
    Q_INVOKABLE void chooseFolder(const QUrl& url);
    Q_INVOKABLE void reset();

Q_SIGNALS:
    void folderChanged();
    void freeSpaceChanged();
    void limitChanged();
    void killSwitchChanged();

private:
    void measure();

    std::shared_ptr<base::Preferences> m_preferences;
    std::filesystem::path m_home;
    std::filesystem::path m_folder;
    bool m_isDefault = true;
    std::optional<std::int64_t> m_freeBytes;
    bool m_measured = false;
    std::uint64_t m_measurement = 0;
    double m_limit = 0;
    bool m_killSwitch = true;
};

}  // namespace pellora::app
