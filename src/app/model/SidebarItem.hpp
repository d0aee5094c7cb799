#pragma once
// The main window's destinations in sidebar order. The raw value is a destination's identity (in
// preferences, menus and QML); the title is what the sidebar shows. Plain values; any thread.

#include <optional>
#include <string_view>

#include <QString>

namespace pellora::app {

enum class SidebarItem { home, discover, movies, tv, calendar, activity, search };

inline constexpr SidebarItem kAllSidebarItems[] = {SidebarItem::home,  SidebarItem::discover, SidebarItem::movies,
                                                   SidebarItem::tv,    SidebarItem::calendar, SidebarItem::activity,
                                                   SidebarItem::search};

QString rawValue(SidebarItem item);
// Exactly one of the seven raw values, in their letter case; anything else is none.
std::optional<SidebarItem> sidebarItemFromRaw(std::string_view raw);
std::optional<SidebarItem> sidebarItemFromRaw(const QString& raw);
QString sidebarTitle(SidebarItem item);
// The digit of the menu shortcut that selects the destination (1 to 7).
int shortcutDigit(SidebarItem item);

}  // namespace pellora::app
