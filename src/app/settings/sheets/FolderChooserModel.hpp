#pragma once
// The Downloads pane's folder chooser: the folder being looked at (the view lists its subfolders),
// moving into a subfolder or up to the enclosing one, and "New Folder", which makes a folder inside
// the one shown on a thread of its own (a mount that never answers holds only that thread) and then
// moves into it. Every refusal is a sentence. Main thread only.

#include <cstdint>
#include <filesystem>
#include <optional>

#include <qqmlintegration.h>
#include <QObject>
#include <QString>
#include <QUrl>

namespace pellora::app {

// Why a new folder cannot take this name, or none when it can.
std::optional<QString> newFolderNameProblem(const QString& name);

class FolderChooserModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QUrl folder READ folder WRITE setFolder NOTIFY folderChanged)
    Q_PROPERTY(QString folderText READ folderText NOTIFY folderChanged)
    Q_PROPERTY(bool canGoUp READ canGoUp NOTIFY folderChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
    Q_PROPERTY(bool isCreating READ isCreating NOTIFY isCreatingChanged)
public:
    explicit FolderChooserModel(QObject* parent = nullptr);
    FolderChooserModel(std::filesystem::path home, QObject* parent = nullptr);

    QUrl folder() const;
    // A local folder only; anything else changes nothing.
    void setFolder(const QUrl& url);
    QString folderText() const;
    bool canGoUp() const;
    QString error() const { return m_error; }
    bool isCreating() const { return m_creating; }
    const std::filesystem::path& path() const { return m_path; }

    Q_INVOKABLE void goUp();
    // Makes the folder `name` inside the one shown (and the one shown, when it does not exist yet)
    // and moves into it.
    Q_INVOKABLE void createFolder(const QString& name);
    Q_INVOKABLE void clearError();

Q_SIGNALS:
    void folderChanged();
    void errorChanged();
    void isCreatingChanged();

private:
    void setPath(std::filesystem::path path);
    void setError(QString error);
    void setCreating(bool creating);

    std::filesystem::path m_home;
    std::filesystem::path m_path;
    QString m_error;
    bool m_creating = false;
    std::uint64_t m_request = 0;
};

}  // namespace pellora::app
