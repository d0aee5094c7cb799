/*
 * Flattens sections of activity items into rows for the keyed list base and keeps the matching
 * items beside them. A plain list takes the same path as one section without a name. Ids, rows and
 * items are built in step, so one index means the same entry in all three.
 */
#include "ui/models/ActivityListModel.hpp"

#include "ui/ShownText.hpp"
#include "ui/models/PosterListModel.hpp"

namespace pellora::ui {

namespace {

template <class T>
QVariant optionalValue(const std::optional<T>& value) {
    return value ? QVariant::fromValue(*value) : QVariant();
}

}  // namespace

ActivityListModel::ActivityListModel(QObject* parent)
    : KeyedListModel({"titleID", "title", "detail", "poster", "phase", "isActive", "fraction", "totalSeconds",
                      "bytesPerSecond", "peers", "quality", "date", "failureMessage", "section", "isFirst", "isLast"},
                     parent) {}

void ActivityListModel::setItems(std::vector<ActivityItem> items) {
    std::vector<Section> one;
    one.push_back(Section{QString(), std::move(items)});
    setSections(std::move(one));
}

void ActivityListModel::setSections(std::vector<Section> sections) {
    std::vector<QString> ids;
    std::vector<Row> rows;
    std::vector<ActivityItem> items;
    for (Section& section : sections) {
        for (std::size_t i = 0; i < section.items.size(); ++i) {
            ActivityItem& item = section.items[i];
            ids.push_back(item.id);
            // The cells follow the constructor's role names in order, shifted by one: the first
            // cell is blank and has no name there. A new role needs its cell at the same place.
            rows.push_back(Row{
                QVariant(),
                item.titleID,
                item.title,
                item.detail,
                artworkValue(item.poster),
                rawValue(item.phase),
                item.isActive(),
                item.fraction,
                optionalValue(item.totalSeconds),
                optionalValue(item.bytesPerSecond),
                item.peers ? QVariant(static_cast<qint64>(*item.peers)) : QVariant(),
                qualityValue(item.quality),
                item.date,
                optionalValue(redactedForDisplay(item.failureMessage)),
                section.name,
                i == 0,
                i + 1 == section.items.size(),
            });
            // Moved only now, since the row above reads the item's fields.
            items.push_back(std::move(item));
        }
    }
    // The indices returned here pick the items to store, in that order. Until the assignment
    // below, items() still gives the previous list.
    const std::vector<std::size_t> kept = applyRows(ids, std::move(rows));
    std::vector<ActivityItem> stored;
    stored.reserve(kept.size());
    for (const std::size_t i : kept) stored.push_back(std::move(items[i]));
    m_items = std::move(stored);
}

}  // namespace pellora::ui
