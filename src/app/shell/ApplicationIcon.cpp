/*
 * Finds the program's icon files in the install tree or the build tree and folds them into one
 * QIcon, turning to the desktop theme under the same id when there are none.
 */
#include "app/shell/ApplicationIcon.hpp"

#include <system_error>

#include <QCoreApplication>

#include "ui/TextConversion.hpp"

namespace fs = std::filesystem;

namespace pellora::app {

std::vector<fs::path> applicationIconFiles(const fs::path& executableFolder, const QString& appId) {
    const std::string id = ui::utf8(appId);
    // An executable in /usr/bin leads to /usr/share/icons/hicolor, as the parent of its folder is
    // /usr.
    const fs::path hicolor = executableFolder.parent_path() / "share" / "icons" / "hicolor";
    const std::vector<fs::path> candidates{hicolor / "256x256" / "apps" / (id + ".png"),
                                           hicolor / "scalable" / "apps" / (id + ".svg"),
                                           fs::path(PELLORA_BUILD_ICON_FOLDER) / (id + ".png")};
    std::vector<fs::path> found;
    for (const auto& candidate : candidates) {
        // With an error_code, a path that can't be examined counts as missing instead of throwing.
        std::error_code error;
        if (fs::is_regular_file(candidate, error)) found.push_back(candidate);
    }
    // The build tree's drawing stands in only where nothing is installed.
    if (found.size() > 1 && found.back() == candidates.back()) found.pop_back();
    return found;
}

QIcon applicationIcon(const QString& appId) {
    QIcon icon;
    // Qt knows this folder only once the application object exists.
    const fs::path folder = ui::utf8(QCoreApplication::applicationDirPath());
    for (const auto& file : applicationIconFiles(folder, appId)) icon.addFile(ui::qtext(file.string()));
    return icon.isNull() ? QIcon::fromTheme(appId) : icon;
}

}  // namespace pellora::app
