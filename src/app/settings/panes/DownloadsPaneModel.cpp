/*
 * Holds the download folder, its free space and two switches for the Downloads pane. Choosing or
 * resetting the folder updates the preference, then the members, then signals and starts a new
 * measurement. Each measurement runs on its own detached thread and posts its answer back to the
 * application's thread, where members are touched. The limit and the kill switch live only in this
 * object.
 */
#include "app/settings/panes/DownloadsPaneModel.hpp"

#include <cmath>
#include <limits>

#include <QCoreApplication>
#include <QDir>
#include <QMetaObject>
#include <QPointer>

#include "app/catalogue/CatalogueRules.hpp"
#include "app/settings/SettingsRules.hpp"
#include "base/Files.hpp"
#include "base/NamedThread.hpp"
#include "base/Preferences.hpp"
#include "base/SettingKeys.hpp"
#include "ui/Localized.hpp"
#include "ui/TextConversion.hpp"

namespace pellora::app {

DownloadsPaneModel::DownloadsPaneModel(QObject* parent)
    : DownloadsPaneModel(base::Preferences::standard(), ui::utf8(QDir::homePath()), parent) {}

// The parameters are moved from, so the folder lookups read the member m_preferences; that works
// because the class declares it ahead of m_folder and m_isDefault.
DownloadsPaneModel::DownloadsPaneModel(std::shared_ptr<base::Preferences> preferences, std::filesystem::path home,
                                       QObject* parent)
    : QObject(parent),
      m_preferences(std::move(preferences)),
      m_home(std::move(home)),
      m_folder(chosenDownloadFolder(*m_preferences)),
      m_isDefault(usesDefaultDownloadFolder(*m_preferences)) {}

QString DownloadsPaneModel::folderText() const { return abbreviatedPath(m_folder, m_home); }

QUrl DownloadsPaneModel::folderUrl() const { return QUrl::fromLocalFile(ui::qtext(m_folder.string())); }

QString DownloadsPaneModel::freeSpaceText() const {
    // Until the first measurement ends the row says nothing rather than a guess.
    if (!m_measured) return QStringLiteral("…");
    return app::freeSpaceText(m_freeBytes);
}

void DownloadsPaneModel::setLimit(double limit) {
    // NaN is turned into 0 first, because it never equals itself and would defeat the comparison
    // below; 250 becomes 100 and -5 becomes 0.
    limit = std::isnan(limit) ? 0 : std::clamp(limit, 0.0, 100.0);
    if (m_limit == limit) return;
    m_limit = limit;
    Q_EMIT limitChanged();
}

QString DownloadsPaneModel::limitText() const { return downloadLimitText(m_limit); }

void DownloadsPaneModel::setKillSwitch(bool on) {
    if (m_killSwitch == on) return;
    m_killSwitch = on;
    Q_EMIT killSwitchChanged();
}

void DownloadsPaneModel::appear() { measure(); }

void DownloadsPaneModel::chooseFolder(const QUrl& url) {
    if (!url.isLocalFile()) return;
    const QString path = url.toLocalFile();
    if (path.isEmpty()) return;
    try {
        m_preferences->set(base::SettingKeys::downloadFolder, ui::utf8(path));
    } catch (const std::exception&) {
        // The choice still shows for this run.
    }
    m_folder = ui::utf8(path);
    m_isDefault = false;
    Q_EMIT folderChanged();
    measure();
}

void DownloadsPaneModel::reset() {
    try {
        m_preferences->remove(base::SettingKeys::downloadFolder);
    } catch (const std::exception&) {
    }
    m_folder = chosenDownloadFolder(*m_preferences);
    m_isDefault = true;
    Q_EMIT folderChanged();
    measure();
}

void DownloadsPaneModel::measure() {
    // Numbers the question so that only the newest answer counts: if folder A is measurement 1 and
    // B is 2, a late answer for A finds m_measurement at 2 and is dropped.
    const std::uint64_t measurement = ++m_measurement;
    const QPointer<DownloadsPaneModel> self(this);
    // A thread of its own for each question: a volume that never answers holds only that thread.
    std::thread worker = base::startNamedThread("pellora.space", [self, measurement, folder = m_folder] {
        std::optional<std::int64_t> bytes;
        if (const auto free = base::availableSpace(folder)) {
            // Capped before the cast, since a larger unsigned count would turn negative as a
            // signed one.
            bytes = static_cast<std::int64_t>(
                std::min<std::uint64_t>(*free, static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())));
        }
        // Posted to the application object because the pane may be gone by now; self is tested
        // only once the call runs there.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, measurement, bytes] {
                if (!self || self->m_measurement != measurement) return;
                // The first answer is announced even when it holds no value, since the text still
                // moves from "…" to "Unknown".
                const bool changed = !self->m_measured || self->m_freeBytes != bytes;
                self->m_measured = true;
                self->m_freeBytes = bytes;
                if (changed) Q_EMIT self->freeSpaceChanged();
            },
            Qt::QueuedConnection);
    });
    // Joining would block the window on a slow volume, and destroying a joinable thread ends the
    // program.
    worker.detach();
}

}  // namespace pellora::app
