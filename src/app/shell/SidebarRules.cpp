/*
 * Builds one table of sidebar rows and answers questions of order and grouping from it.
 * sidebarNeighbour and sidebarOpensGroup work on positions in that table, while SidebarRules
 * translates between the raw strings QML uses and the items.
 */
#include "app/shell/SidebarRules.hpp"

#include <algorithm>
#include <cstddef>
#include <iterator>

#include "ui/Localized.hpp"

namespace pellora::app {

QString sidebarSymbol(SidebarItem item) {
    switch (item) {
        case SidebarItem::home:
            return QStringLiteral("house");
        case SidebarItem::discover:
            return QStringLiteral("sparkles");
        case SidebarItem::movies:
            return QStringLiteral("film");
        case SidebarItem::tv:
            return QStringLiteral("tv");
        case SidebarItem::calendar:
            return QStringLiteral("calendar");
        case SidebarItem::activity:
            return QStringLiteral("arrow.down.circle");
        case SidebarItem::search:
            return QStringLiteral("magnifyingglass");
    }
    // Reached only by a value outside the enumerators above. With no default case, a compiler can
    // warn when a new item has no symbol.
    return {};
}

const std::vector<SidebarRow>& sidebarRows() {
    // Built on the first call and kept for the life of the process, so the section heading stays
    // in the language of that moment.
    static const std::vector<SidebarRow> rows = [] {
        const QString library = ui::localized("Library");
        std::vector<SidebarRow> built;
        for (const SidebarItem item : kAllSidebarItems) {
            // An item not named below lands in the last group. Items of one group must stand
            // together in kAllSidebarItems, because sidebarOpensGroup compares a row only with the
            // one before it: groups 0, 0, 1, 1, 2 open at indexes 2 and 4.
            int group = 2;
            if (item == SidebarItem::home || item == SidebarItem::discover) group = 0;
            if (item == SidebarItem::movies || item == SidebarItem::tv) group = 1;
            built.push_back({item, group == 1 ? library : QString(), group, sidebarSymbol(item)});
        }
        return built;
    }();
    return rows;
}

std::optional<SidebarItem> sidebarNeighbour(std::optional<SidebarItem> from, int step) {
    const auto& rows = sidebarRows();
    if (rows.empty() || step == 0) return from;
    // An empty `from` equals no row's item, so it takes the same way as an item missing from the
    // table.
    const auto at = std::find_if(rows.begin(), rows.end(), [&](const SidebarRow& row) { return row.item == from; });
    if (at == rows.end()) return step > 0 ? rows.front().item : rows.back().item;
    // Computed signed, since a step up from row 0 gives -1, which clamps to 0; an unsigned index
    // would wrap round. With seven rows, a step down from 6 gives 7 and is held at 6.
    const auto index = std::clamp<std::ptrdiff_t>((at - rows.begin()) + step, 0, std::ssize(rows) - 1);
    return rows[static_cast<std::size_t>(index)].item;
}

QString activityCountText(qint64 count) { return count >= 1 ? QString::number(count) : QString(); }

QString activityCountAccessibleName(qint64 count) {
    if (count < 1) return {};
    return ui::localized("%1 active downloads").arg(count);
}

bool sidebarOpensGroup(int index) {
    const std::vector<SidebarRow>& rows = sidebarRows();
    // Row 0 starts the first group, which doesn't count as an opening; the check also keeps `at -
    // 1` within the table.
    if (index <= 0 || index >= static_cast<int>(rows.size())) return false;
    const auto at = static_cast<std::size_t>(index);
    return rows[at - 1].group != rows[at].group;
}

QVariantList SidebarRules::rows() const {
    QVariantList list;
    for (const SidebarRow& row : sidebarRows())
        list.append(QVariant::fromValue(
            SidebarRowValue{rawValue(row.item), sidebarTitle(row.item), row.symbol, row.section, row.group}));
    return list;
}

QString SidebarRules::neighbour(const QString& raw, int step) const {
    // A raw string that names no item counts as no row, so a step of 1 still reaches the first
    // row; a step of 0 gives an empty string.
    const auto item = sidebarNeighbour(sidebarItemFromRaw(raw), step);
    return item ? rawValue(*item) : QString();
}

QString SidebarRules::title(const QString& raw) const {
    const auto item = sidebarItemFromRaw(raw);
    return item ? sidebarTitle(*item) : QString();
}

}  // namespace pellora::app
