#pragma once
// What a screen or sheet does outside itself: notices, navigation, closing a sheet, opening the
// add sheet, a person's sheet, the settings, welcome and gallery windows, the file manager and the
// browser. A screen's view model holds one, so its tests record these calls; `forModel` wires one
// to the application model. Main thread.

#include <functional>
#include <vector>

#include <QString>
#include <QUrl>

#include "app/model/SidebarItem.hpp"
#include "app/model/Toast.hpp"
#include "core/metadata/PersonRecords.hpp"

namespace pellora::app {

class AppModel;

struct ScreenHost {
    std::function<void(Toast, double seconds)> showToast;
    std::function<void(SidebarItem)> selectTab;
    std::function<void(const QString&)> openTitle;
    // Pops every page pushed over the destination.
    std::function<void()> closePages;
    // Closes the sheet that holds the screen.
    std::function<void()> dismiss;
    // Opens the add-title sheet.
    std::function<void()> addTitle;
    // Opens a person's filmography sheet over the main window.
    std::function<void(const core::PersonSummary&)> presentPerson;
    // Shows an absolute path in the file manager, else opens it when it is a folder.
    std::function<void(const QString& path)> reveal;
    // Opens an http or https address in the desktop's browser.
    std::function<void(const QUrl& url)> openExternal;
    // Stores the settings pane to show ("metadata") and opens the settings window.
    std::function<void(const QString& pane)> openSettings;
    // Asks every root view to show the welcome guide; opens the gallery window.
    std::function<void()> requestWelcome;
    std::function<void()> openGallery;
    // Once the first screen is drawn: prepares, in the background, what the first visits of the
    // other views need, with the library titles the screen shows that a person is likely to open
    // first (none when it shows none). Later calls do nothing.
    std::function<void(const std::vector<QString>& likelyTitles)> prepareAhead;

    // Toasts and navigation through the model (held weakly); the add sheet closes through its flag.
    // The windows, the file manager and the browser are the shell's to add.
    static ScreenHost forModel(AppModel& model);
};

}  // namespace pellora::app
