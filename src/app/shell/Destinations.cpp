/*
 * Maps identities and sidebar items to screens, lists the views to have ready ahead of use, and
 * works out how the navigation stack catches up with a path. Lookups by identity go through
 * screenRow and lookups by sidebar item through destinationFor; both read the one constant table,
 * so a screen's address is written in a single place.
 */
#include "app/shell/Destinations.hpp"

#include <algorithm>

#include "app/overlays/addtitle/AddTitleSheetEntry.hpp"
#include "app/overlays/palette/CommandPaletteEntry.hpp"
#include "app/overlays/person/PersonFilmographyEntry.hpp"
#include "app/player/PlayerWindowController.hpp"
#include "app/screens/activity/ActivityScreenEntry.hpp"
#include "app/screens/calendar/CalendarScreenEntry.hpp"
#include "app/screens/discover/DiscoverScreenEntry.hpp"
#include "app/screens/home/HomeScreenEntry.hpp"
#include "app/screens/library/LibraryScreenEntry.hpp"
#include "app/screens/search/SearchScreenEntry.hpp"
#include "app/screens/title/TitlePageEntry.hpp"
#include "app/settings/SettingsPanesEntry.hpp"
#include "ui/components/ComponentRules.hpp"
#include "ui/models/ArtworkValue.hpp"

namespace pellora::app {

namespace {

// Home has to stay the first row, because destinationFor falls back to it. A row with a sidebar
// item needs a path, since destinationFor passes it to appUrl without a null check. The two
// library rows share a QML file and differ in identity, sidebar item, kind and entry.
constexpr ScreenRow kScreens[] = {
    {u"home", SidebarItem::home, "screens/home/HomeScreen.qml", std::nullopt, makeHomeScreen},
    {u"discover", SidebarItem::discover, "screens/discover/DiscoverScreen.qml", std::nullopt, makeDiscoverScreen},
    {u"library.movie", SidebarItem::movies, "screens/library/LibraryScreen.qml", ui::MediaKind::movie,
     makeMoviesScreen},
    {u"library.series", SidebarItem::tv, "screens/library/LibraryScreen.qml", ui::MediaKind::series, makeShowsScreen},
    {u"calendar", SidebarItem::calendar, "screens/calendar/CalendarScreen.qml", std::nullopt, makeCalendarScreen},
    {u"search", SidebarItem::search, "screens/search/SearchScreen.qml", std::nullopt, makeSearchScreen},
    {u"activity", SidebarItem::activity, "screens/activity/ActivityScreen.qml", std::nullopt, makeActivityScreen},
    {u"title", std::nullopt, "screens/title/TitlePage.qml", std::nullopt, makeTitlePage},
    {u"addtitle", std::nullopt, "overlays/addtitle/AddTitleSheet.qml", std::nullopt, makeAddTitleSheet},
    {u"person", std::nullopt, "overlays/person/PersonFilmographySheet.qml", std::nullopt, makePersonSheet},
    {u"palette", std::nullopt, "overlays/palette/CommandPalette.qml", std::nullopt, makeCommandPalette},
    {u"settings.indexers", std::nullopt, nullptr, std::nullopt, makeIndexersPane},
    {u"settings.metadata", std::nullopt, nullptr, std::nullopt, makeMetadataPane},
};

QUrl appUrl(const char* path) { return QUrl(QStringLiteral("qrc:/Pellora/App/") + QLatin1String(path)); }

// An unknown identity and a row without a path, such as "settings.indexers", both give an empty
// URL.
QUrl urlOf(QStringView identity) {
    const ScreenRow* row = screenRow(identity);
    return row && row->path ? appUrl(row->path) : QUrl();
}

}  // namespace

std::span<const ScreenRow> screenRows() { return kScreens; }

// The result points into the constant table, so it stays valid for the whole run and nobody frees
// it.
const ScreenRow* screenRow(QStringView identity) {
    for (const ScreenRow& row : kScreens)
        if (identity == QStringView(row.identity)) return &row;
    return nullptr;
}

QUrl titlePageUrl() { return urlOf(u"title"); }

QUrl paletteUrl() { return urlOf(u"palette"); }

QUrl addTitleSheetUrl() { return urlOf(u"addtitle"); }

QUrl personSheetUrl() { return urlOf(u"person"); }

QUrl playerCardUrl() { return QUrl(QStringLiteral("qrc:/Pellora/Ui/player/PlayerPrerollView.qml")); }

QVariantMap playerCardRehearsal() {
    return {
        {QStringLiteral("title"), QStringLiteral("Pellora")},
        {QStringLiteral("hasArtwork"), true},
        {QStringLiteral("artwork"),
         ui::artworkValue(ui::Artwork::generated(ui::PlaceholderArt{.hue = 0.58, .symbol = QStringLiteral("film")}))},
        {QStringLiteral("phase"), QVariant::fromValue(ui::PrerollPhase{.kind = ui::qmlenums::PrerollKind::Working,
                                                                       .status = QStringLiteral("…")})}};
}

Destination destinationFor(std::optional<SidebarItem> selection) {
    const SidebarItem item = selection.value_or(SidebarItem::home);
    // Rows without a sidebar item can't match here, as an empty optional is unequal to every item.
    auto row = std::find_if(std::begin(kScreens), std::end(kScreens),
                            [item](const ScreenRow& candidate) { return candidate.sidebar == item; });
    if (row == std::end(kScreens)) row = std::begin(kScreens);
    return {QStringView(row->identity).toString(), appUrl(row->path), row->libraryKind};
}

std::vector<QUrl> viewsAhead() {
    // Movies stands for both library screens: the series row has the same URL, so the search below
    // leaves it out.
    std::vector<QUrl> urls{destinationFor(SidebarItem::movies).url, titlePageUrl(), playerCardUrl()};
    for (const SidebarItem item : kAllSidebarItems) {
        const QUrl url = destinationFor(item).url;
        if (std::find(urls.begin(), urls.end(), url) == urls.end()) urls.push_back(url);
    }
    // From here on URLs are appended without the search, so keeping the list free of repeats
    // depends on these being different from the ones above.
    urls.push_back(addTitleSheetUrl());
    urls.push_back(personSheetUrl());
    const std::vector<QUrl> player = PlayerWindowController::viewUrls();
    urls.insert(urls.end(), player.begin(), player.end());
    return urls;
}

// Counts the pages both lists share from the bottom, then picks the cheapest step that fits: push,
// pop or rebuild.
StackTransition stackTransition(const QStringList& shown, const QStringList& path) {
    qsizetype common = 0;
    while (common < shown.size() && common < path.size() && shown[common] == path[common]) ++common;
    // Everything shown is still on the path: [a] towards [a, b, c] pops 0 and pushes [b, c]. Equal
    // lists end here too, with nothing to pop or push.
    if (common == shown.size()) return {0, path.mid(common), false};
    // The path is a shorter start of what is shown: [a, b, c] towards [a] pops 3 - 1 = 2.
    if (common == path.size()) return {static_cast<int>(shown.size() - common), {}, false};
    // The lists part ways, as in [a, b] towards [a, c]: the whole path is pushed again, the shared
    // page a included.
    return {0, path, true};
}

}  // namespace pellora::app
