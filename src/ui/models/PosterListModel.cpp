/*
 * Turns poster items into the values a card draws and answers the cards' menus. prepare builds one
 * id and one row per item, has diff work out the change against the base rows, and trims the items
 * to those kept; setPrepared then applies that change and swaps in the matching items. The menu
 * methods look items up in that stored list and call the actions function afresh each time. Item
 * lists that are replaced or left at destruction go to releaseOffMain.
 */
#include "ui/models/PosterListModel.hpp"

#include <utility>

#include "ui/QmlNumbers.hpp"
#include "ui/models/CatalogueLayout.hpp"
#include "ui/models/ReleaseOffMain.hpp"

namespace pellora::ui {

namespace {

QString badgeName(layout::CornerBadge badge) {
    switch (badge) {
        case layout::CornerBadge::none:
            return {};
        case layout::CornerBadge::checkmark:
            return QStringLiteral("checkmark");
        case layout::CornerBadge::downloadRing:
            return QStringLiteral("downloadRing");
        case layout::CornerBadge::queued:
            return QStringLiteral("queued");
        case layout::CornerBadge::importing:
            return QStringLiteral("importing");
    }
    // With no default label, a compiler that warns about unhandled enumerators can point at this
    // switch when the enum grows. A value matching no case gets an empty name.
    return {};
}

}  // namespace

QVariant qualityValue(const std::optional<Quality>& quality) {
    if (!quality) return {};
    return QVariantMap{{QStringLiteral("text"), qualityBadgeText(*quality)},
                       {QStringLiteral("spoken"), spokenQualityLabel(*quality)},
                       {QStringLiteral("uhd"), quality->resolution == Quality::Resolution::uhd},
                       {QStringLiteral("hdr"), quality->hdr},
                       {QStringLiteral("remux"), quality->remux}};
}

QString availabilityName(Availability availability) {
    switch (availability) {
        case Availability::local:
            return QStringLiteral("local");
        case Availability::queued:
            return QStringLiteral("queued");
        case Availability::downloading:
            return QStringLiteral("downloading");
        case Availability::importing:
            return QStringLiteral("importing");
        case Availability::missing:
            return QStringLiteral("missing");
        case Availability::unaired:
            return QStringLiteral("unaired");
    }
    return {};
}

QString watchKindName(const WatchState& watch) {
    switch (watch.kind()) {
        case WatchState::Kind::unwatched:
            return QStringLiteral("unwatched");
        case WatchState::Kind::inProgress:
            return QStringLiteral("inProgress");
        case WatchState::Kind::watched:
            return QStringLiteral("watched");
    }
    return {};
}

// Role names are matched by position: prepare fills each Row in this same order, after one leading
// empty value. Adding, removing or moving a role here needs the same edit there.
PosterListModel::PosterListModel(QObject* parent)
    : KeyedListModel(
          {"kind", "title", "subtitle", "subtitleLine", "year", "poster", "backdrop", "watchKind", "watchFraction",
           "watchBarFill", "availability", "downloadFraction", "isInLibrary", "spokenState", "badge", "quality"},
          parent) {}

// Touches no member, which is what lets it run on any thread. ids, rows and items share one index:
// for the ids a, b, a the change keeps 0 and 1, and the three items shrink to two.
PosterListModel::Prepared PosterListModel::prepare(std::vector<PosterItem> items, Base base) {
    std::vector<QString> ids;
    std::vector<Row> rows;
    ids.reserve(items.size());
    rows.reserve(items.size());
    for (const PosterItem& item : items) {
        ids.push_back(item.id);
        rows.push_back(Row{
            QVariant(),
            rawValue(item.kind),
            item.title,
            item.subtitle,
            // Every card keeps two text lines.
            item.subtitle.isEmpty() ? QStringLiteral(" ") : item.subtitle,
            static_cast<qint64>(item.year),
            artworkValue(item.poster),
            artworkValue(item.backdrop),
            watchKindName(item.watch),
            variantOf(item.watch.fraction()),
            variantOf(layout::watchBarFill(item.watch)),
            availabilityName(item.availability),
            variantOf(item.downloadFraction),
            item.isInLibrary,
            item.spokenState(),
            badgeName(layout::cornerBadge(item)),
            qualityValue(item.quality),
        });
    }
    Change change = diff(std::move(base), ids, std::move(rows));
    const std::vector<std::size_t>& kept = change.kept();
    // Equal sizes mean no duplicate was dropped, so the vector goes on as it is, without a second
    // allocation. Otherwise the kept items are moved into a new vector, so that the items and the
    // rows describe the same posters.
    if (kept.size() != items.size()) {
        std::vector<PosterItem> unique;
        unique.reserve(kept.size());
        for (const std::size_t i : kept) unique.push_back(std::move(items[i]));
        items = std::move(unique);
    }
    return Prepared{std::move(items), std::move(change)};
}

namespace {

// A large library's items take a while to free: not on the main thread. Without memory for the
// hand-over they are freed here, as the destructor that calls this must not throw.
void release(std::vector<PosterItem> items) noexcept {
    // Nothing to free, so neither a task nor the release thread itself is started for it.
    if (items.empty()) return;
    try {
        // The swap empties the captured vector while the task runs, so the items are destroyed
        // there and not whenever the callable itself goes.
        releaseOffMain([items = std::move(items)]() mutable { std::vector<PosterItem>().swap(items); });
    } catch (...) {
    }
}

}  // namespace

PosterListModel::~PosterListModel() { release(std::move(m_items)); }

// Rows change before items: anything called from within apply still finds the old list through
// item(). The exchange then stores the new items before the old ones are handed off.
void PosterListModel::setPrepared(Prepared prepared) {
    apply(std::move(prepared.change));
    release(std::exchange(m_items, std::move(prepared.items)));
}

// A linear search. The pointer leads into m_items, so it must not be kept across the next
// setPrepared. Null means the id is not on the list.
const PosterItem* PosterListModel::item(const QString& id) const {
    for (const PosterItem& item : m_items) {
        if (item.id == id) return &item;
    }
    return nullptr;
}

// Replacing one function by another emits nothing; only going between present and absent does.
// That is enough because actionsFor asks the current function at every call.
void PosterListModel::setActions(Actions actions) {
    const bool had = hasActions();
    m_actions = std::move(actions);
    if (had != hasActions()) Q_EMIT hasActionsChanged();
}

QVariantList PosterListModel::actionsFor(const QString& itemId) const {
    QVariantList list;
    const PosterItem* found = item(itemId);
    if (!found || !m_actions) return list;
    for (const PosterAction& action : m_actions(*found)) {
        list.append(QVariantMap{{QStringLiteral("id"), action.id},
                                {QStringLiteral("title"), action.title},
                                {QStringLiteral("systemImage"), action.systemImage},
                                {QStringLiteral("isDestructive"), action.isDestructive}});
    }
    return list;
}

// The actions are built again here, so the owner's function must give an action the same id it had
// in actionsFor. The first match wins, and an action without a handler does nothing. The returned
// vector lives until the loop is left, which keeps the running handler alive even if it replaces
// the list or the actions.
void PosterListModel::trigger(const QString& itemId, const QString& actionId) const {
    const PosterItem* found = item(itemId);
    if (!found || !m_actions) return;
    // The item is copied first: a handler may replace the list.
    const PosterItem copy = *found;
    for (const PosterAction& action : m_actions(copy)) {
        if (action.id == actionId) {
            if (action.handler) action.handler();
            return;
        }
    }
}

}  // namespace pellora::ui
