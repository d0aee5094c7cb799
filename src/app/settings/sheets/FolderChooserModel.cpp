#include "app/settings/sheets/FolderChooserModel.hpp"

#include <system_error>
#include <thread>

#include <QCoreApplication>
#include <QDir>
#include <QMetaObject>
#include <QPointer>

#include "app/settings/SettingsRules.hpp"
#include "base/NamedThread.hpp"
#include "ui/Localized.hpp"
#include "ui/TextConversion.hpp"

namespace pellora::app {
namespace {

enum class Made { made, exists, failed };

}  // namespace

std::optional<QString> newFolderNameProblem(const QString& name) {
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) return ui::localized("Type a name for the new folder.");
    if (trimmed == u"." || trimmed == u"..") return ui::localized("Choose a different name for the new folder.");
    if (trimmed.contains(u'/') || trimmed.contains(QChar(0))) return ui::localized("A folder name can't contain “/”.");
    if (trimmed.toUtf8().size() > 255) return ui::localized("That name is too long for a folder.");
    return std::nullopt;
}

FolderChooserModel::FolderChooserModel(QObject* parent) : FolderChooserModel(ui::utf8(QDir::homePath()), parent) {}

FolderChooserModel::FolderChooserModel(std::filesystem::path home, QObject* parent)
    : QObject(parent), m_home(std::move(home)), m_path(m_home) {}

QUrl FolderChooserModel::folder() const { return QUrl::fromLocalFile(ui::qtext(m_path.string())); }

void FolderChooserModel::setFolder(const QUrl& url) {
    if (!url.isLocalFile() || url.toLocalFile().isEmpty()) return;
    setPath(ui::utf8(url.toLocalFile()));
}

QString FolderChooserModel::folderText() const { return abbreviatedPath(m_path, m_home); }

bool FolderChooserModel::canGoUp() const { return m_path.has_relative_path(); }

void FolderChooserModel::goUp() {
    if (canGoUp()) setPath(m_path.parent_path());
}

void FolderChooserModel::clearError() { setError({}); }

void FolderChooserModel::createFolder(const QString& name) {
    if (const auto problem = newFolderNameProblem(name)) {
        setError(*problem);
        return;
    }
    setError({});
    setCreating(true);
    const std::uint64_t request = ++m_request;
    const QPointer<FolderChooserModel> self(this);
    const std::filesystem::path made = m_path / ui::utf8(name.trimmed());
    std::thread worker = base::startNamedThread("pellora.mkdir", [self, request, made] {
        std::error_code error;
        // The folder shown may not exist yet (the default download folder before its first use).
        Made outcome = std::filesystem::create_directories(made, error) ? Made::made : Made::failed;
        if (outcome == Made::failed && !error && std::filesystem::is_directory(made, error)) outcome = Made::exists;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, request, made, outcome] {
                if (!self || self->m_request != request) return;
                self->setCreating(false);
                switch (outcome) {
                    case Made::made:
                        self->setPath(made);
                        return;
                    case Made::exists:
                        self->setError(ui::localized("A folder named “%1” is already here.")
                                           .arg(ui::qtext(made.filename().string())));
                        return;
                    case Made::failed:
                        self->setError(
                            ui::localized("Pellora couldn't make a folder here. Check that you can write "
                                          "to this folder, then try again."));
                        return;
                }
            },
            Qt::QueuedConnection);
    });
    worker.detach();
}

void FolderChooserModel::setPath(std::filesystem::path path) {
    path = path.lexically_normal();
    if (path.has_relative_path() && !path.has_filename()) path = path.parent_path();
    if (path == m_path) return;
    m_path = std::move(path);
    Q_EMIT folderChanged();
}

void FolderChooserModel::setError(QString error) {
    if (m_error == error) return;
    m_error = std::move(error);
    Q_EMIT errorChanged();
}

void FolderChooserModel::setCreating(bool creating) {
    if (m_creating == creating) return;
    m_creating = creating;
    Q_EMIT isCreatingChanged();
}

}  // namespace pellora::app
