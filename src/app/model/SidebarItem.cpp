/*
 * Maps each sidebar destination to its raw value and title through one constant table. Going from
 * an item to its text indexes the table by the enumerator's number; going back from a raw value
 * searches the rows and yields none when nothing matches.
 */
#include "app/model/SidebarItem.hpp"

#include "ui/Localized.hpp"

namespace pellora::app {

namespace {

struct Entry {
    SidebarItem item;
    std::string_view raw;
    const char* title;
};

// The rows must stand in the enumerators' order, since entry() indexes by position:
// SidebarItem::tv is 3 and has to find the fourth row.
constexpr Entry kEntries[] = {
    {SidebarItem::home, "home", "Home"},
    {SidebarItem::discover, "discover", "Discover"},
    {SidebarItem::movies, "movies", "Movies"},
    {SidebarItem::tv, "tv", "TV Shows"},
    {SidebarItem::calendar, "calendar", "Calendar"},
    {SidebarItem::activity, "activity", "Activity"},
    {SidebarItem::search, "search", "Search"},
};

const Entry& entry(SidebarItem item) { return kEntries[static_cast<int>(item)]; }

}  // namespace

QString rawValue(SidebarItem item) {
    const std::string_view raw = entry(item).raw;
    return QString::fromLatin1(raw.data(), static_cast<qsizetype>(raw.size()));
}

std::optional<SidebarItem> sidebarItemFromRaw(std::string_view raw) {
    for (const Entry& e : kEntries) {
        if (e.raw == raw) return e.item;
    }
    return std::nullopt;
}

std::optional<SidebarItem> sidebarItemFromRaw(const QString& raw) {
    const QByteArray utf8 = raw.toUtf8();
    return sidebarItemFromRaw(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

QString sidebarTitle(SidebarItem item) { return ui::localized(entry(item).title); }

int shortcutDigit(SidebarItem item) { return static_cast<int>(item) + 1; }

}  // namespace pellora::app
