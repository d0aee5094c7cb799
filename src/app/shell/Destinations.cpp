#include "app/shell/Destinations.hpp"

#include <algorithm>

#include "app/player/PlayerWindowController.hpp"

namespace pellora::app {

namespace {

QUrl appUrl(const char* path) { return QUrl(QStringLiteral("qrc:/Pellora/App/") + QLatin1String(path)); }

}  // namespace

QUrl titlePageUrl() { return appUrl("screens/title/TitlePage.qml"); }

QUrl paletteUrl() { return appUrl("overlays/palette/CommandPalette.qml"); }

QUrl addTitleSheetUrl() { return appUrl("overlays/addtitle/AddTitleSheet.qml"); }

QUrl personSheetUrl() { return appUrl("overlays/person/PersonFilmographySheet.qml"); }

QUrl playerCardUrl() { return QUrl(QStringLiteral("qrc:/Pellora/Ui/player/PlayerPrerollView.qml")); }

Destination destinationFor(std::optional<SidebarItem> selection) {
    switch (selection.value_or(SidebarItem::home)) {
        case SidebarItem::home:
            return {QStringLiteral("home"), appUrl("screens/home/HomeScreen.qml"), std::nullopt};
        case SidebarItem::discover:
            return {QStringLiteral("discover"), appUrl("screens/discover/DiscoverScreen.qml"), std::nullopt};
        case SidebarItem::movies:
            return {QStringLiteral("library.movie"), appUrl("screens/library/LibraryScreen.qml"), ui::MediaKind::movie};
        case SidebarItem::tv:
            return {QStringLiteral("library.series"), appUrl("screens/library/LibraryScreen.qml"),
                    ui::MediaKind::series};
        case SidebarItem::calendar:
            return {QStringLiteral("calendar"), appUrl("screens/calendar/CalendarScreen.qml"), std::nullopt};
        case SidebarItem::activity:
            return {QStringLiteral("activity"), appUrl("screens/activity/ActivityScreen.qml"), std::nullopt};
        case SidebarItem::search:
            return {QStringLiteral("search"), appUrl("screens/search/SearchScreen.qml"), std::nullopt};
    }
    return {QStringLiteral("home"), appUrl("screens/home/HomeScreen.qml"), std::nullopt};
}

std::vector<QUrl> viewsAhead() {
    std::vector<QUrl> urls{destinationFor(SidebarItem::movies).url, titlePageUrl(), playerCardUrl()};
    for (const SidebarItem item : kAllSidebarItems) {
        const QUrl url = destinationFor(item).url;
        if (std::find(urls.begin(), urls.end(), url) == urls.end()) urls.push_back(url);
    }
    urls.push_back(addTitleSheetUrl());
    urls.push_back(personSheetUrl());
    const std::vector<QUrl> player = PlayerWindowController::viewUrls();
    urls.insert(urls.end(), player.begin(), player.end());
    return urls;
}

StackTransition stackTransition(const QStringList& shown, const QStringList& path) {
    qsizetype common = 0;
    while (common < shown.size() && common < path.size() && shown[common] == path[common]) ++common;
    if (common == shown.size()) return {0, path.mid(common), false};
    if (common == path.size()) return {static_cast<int>(shown.size() - common), {}, false};
    return {0, path, true};
}

}  // namespace pellora::app
