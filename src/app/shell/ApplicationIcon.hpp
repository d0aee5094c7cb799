#pragma once
// The icon every window of the program shows (the window manager's _NET_WM_ICON, task switchers):
// the icon files installed with the program, found from the executable's place. Main thread.

#include <filesystem>
#include <vector>

#include <QIcon>
#include <QString>

namespace pellora::app {

// The icon files of <appId> an install beside <executableFolder> holds ("../share/icons/hicolor"),
// then those of the build tree, largest first; only files that exist.
std::vector<std::filesystem::path> applicationIconFiles(const std::filesystem::path& executableFolder,
                                                        const QString& appId);

// Those files as one icon; the desktop theme's icon of <appId> when none exists.
QIcon applicationIcon(const QString& appId);

}  // namespace pellora::app
