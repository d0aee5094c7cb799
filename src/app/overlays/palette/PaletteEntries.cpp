/*
 * Turns commands, library titles and catalogue hits into one uniform entry type and ranks them
 * together. Each source has its own converter that fills the shown texts, the hidden keywords and
 * the target to carry out. paletteEntries joins them without repeated ids, paletteIndex makes them
 * searchable, and paletteResults asks that index for a query. Nothing is kept between calls except
 * the command list, which is built once.
 */
#include "app/overlays/palette/PaletteEntries.hpp"

#include <algorithm>

#include <QSet>
#include <QStringList>

#include "ui/Localized.hpp"
#include "ui/TextConversion.hpp"

namespace pellora::app {

namespace {

// The target decides the subtitle: a sidebar section gets the jump line, any other command none.
// The title goes through localization, while the keywords are searched as written.
PaletteEntry command(const char* id, const char* title, const char* image, PaletteTarget target, const char* keywords) {
    const bool isGo = std::holds_alternative<SidebarItem>(target.value);
    return PaletteEntry{
        QString::fromUtf8(id),      ui::localized(title),    isGo ? ui::localized("Jump to a section") : QString(),
        QString::fromUtf8(image),   ui::localized("Action"), std::move(target),
        QString::fromUtf8(keywords)};
}

QString joinedGenres(const std::vector<QString>& genres) {
    QStringList list;
    for (const QString& genre : genres) list << genre;
    return list.join(u' ');
}

}  // namespace

// Targets of different kinds are never equal, even with the same id: a Title and an External both
// holding "movie:5" differ by index. That check has to come first because std::get throws on the
// wrong alternative.
bool operator==(const PaletteTarget& a, const PaletteTarget& b) {
    if (a.value.index() != b.value.index()) return false;
    if (const auto* person = std::get_if<core::PersonSummary>(&a.value)) {
        const auto& other = std::get<core::PersonSummary>(b.value);
        return person->id == other.id && person->name == other.name && person->profilePath == other.profilePath &&
               person->knownForDepartment == other.knownForDepartment;
    }
    return std::visit(
        [&](const auto& value) {
            using T = std::decay_t<decltype(value)>;
            // No person reaches this, as that case has returned above. The branch exists because
            // the visitor is compiled for every alternative, and it keeps `==` from being required
            // of PersonSummary.
            if constexpr (std::is_same_v<T, core::PersonSummary>) {
                return true;
            } else {
                return value == std::get<T>(b.value);
            }
        },
        a.value);
}

// For go-home with English titles this gives "Go to Home home", in UTF-8 like the query in
// paletteResults.
std::string PaletteEntry::indexKey() const { return ui::utf8(QString(title + u' ' + keywords)); }

const std::vector<PaletteEntry>& paletteCommands() {
    using Command = PaletteTarget::Command;
    // Built at the first call and kept, so the localized titles stay those of that moment. The ids
    // have to differ, since paletteEntries copies this list without checking it for repeats.
    static const std::vector<PaletteEntry> commands = {
        command("go-home", "Go to Home", "house", {SidebarItem::home}, "home"),
        command("go-discover", "Go to Discover", "sparkles", {SidebarItem::discover}, "discover trending"),
        command("go-movies", "Go to Movies", "film", {SidebarItem::movies}, "movies library films"),
        command("go-tv", "Go to TV Shows", "tv", {SidebarItem::tv}, "tv shows series library"),
        command("go-calendar", "Go to Calendar", "calendar", {SidebarItem::calendar}, "calendar schedule upcoming"),
        command("go-activity", "Go to Activity", "arrow.down.circle", {SidebarItem::activity},
                "activity downloads queue imports"),
        command("go-search", "Go to Search", "magnifyingglass", {SidebarItem::search}, "search find"),
        command("add-title", "Add to Library\u2026", "plus", {Command::addTitle}, "add new movie show search tmdb"),
        command("sidebar", "Toggle Sidebar", "sidebar.left", {Command::toggleSidebar}, "sidebar hide show"),
        command("settings", "Open Settings", "gearshape", {Command::settings}, "settings preferences options"),
        command("welcome", "Show Welcome Guide", "hand.wave", {Command::welcome}, "welcome setup first run onboarding"),
        command("gallery", "Open Component Gallery", "square.grid.2x2", {Command::gallery},
                "design components gallery"),
    };
    return commands;
}

PaletteEntry libraryEntry(const ui::PosterItem& item) {
    const bool series = item.kind == ui::MediaKind::series;
    return PaletteEntry{item.id,
                        item.title,
                        item.subtitle,
                        series ? QStringLiteral("tv") : QStringLiteral("film"),
                        series ? ui::localized("Series") : ui::localized("Movie"),
                        {PaletteTarget::Title{item.id}},
                        joinedGenres(item.genres)};
}

PaletteEntry catalogueEntry(const BrowseHit& hit) {
    if (const auto* item = hit.title()) {
        const bool series = item->kind == ui::MediaKind::series;
        return PaletteEntry{item->id,
                            item->title,
                            QStringLiteral("TMDB \u00B7 ") + item->subtitle,
                            series ? QStringLiteral("tv") : QStringLiteral("film"),
                            series ? QStringLiteral("Series") : QStringLiteral("Movie"),
                            {PaletteTarget::External{item->id}},
                            joinedGenres(item->genres)};
    }
    // A hit that is not a title has to hold a person, because the result is dereferenced here.
    const auto& person = *hit.person();
    return PaletteEntry{hit.id(),
                        ui::qtext(person.name),
                        QStringLiteral("TMDB \u00B7 Person"),
                        QStringLiteral("person"),
                        QStringLiteral("Person"),
                        {person},
                        ui::qtext(person.knownForDepartment.value_or(std::string()))};
}

std::vector<PaletteEntry> paletteEntries(const std::vector<ui::PosterItem>& titles,
                                         const std::vector<BrowseHit>& hits) {
    std::vector<PaletteEntry> entries = paletteCommands();
    // With 12 commands, 100 titles and 20 hits this makes room for 132 entries, the most there can
    // be before repeats are dropped.
    entries.reserve(entries.size() + titles.size() + hits.size());
    QSet<QString> ids;
    ids.reserve(static_cast<qsizetype>(entries.capacity()));
    for (const auto& entry : entries) ids.insert(entry.id);
    const auto add = [&](PaletteEntry entry) {
        if (ids.contains(entry.id)) return;
        ids.insert(entry.id);
        entries.push_back(std::move(entry));
    };
    for (const auto& item : titles) add(libraryEntry(item));
    for (const auto& hit : hits) add(catalogueEntry(hit));
    return entries;
}

PaletteIndex paletteIndex(std::vector<PaletteEntry> entries) {
    return PaletteIndex(std::move(entries), [](const PaletteEntry& entry) { return entry.indexKey(); });
}

std::vector<PaletteEntry> paletteResults(const PaletteIndex& index, const QString& query) {
    return index.search(ui::utf8(query), kPaletteLimit);
}

// Stops at the ends instead of wrapping: with 5 rows, 4 moved by 1 stays 4, and 0 moved by -1
// stays 0. The empty case leaves first, since std::clamp must not get an upper bound of -1 below
// its lower bound of 0.
int movedHighlight(int highlighted, int delta, int count) {
    if (count <= 0) return highlighted;
    return std::clamp(highlighted + delta, 0, count - 1);
}

}  // namespace pellora::app
