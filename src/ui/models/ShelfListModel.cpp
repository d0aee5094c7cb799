#include "ui/models/ShelfListModel.hpp"

#include <QSet>

namespace pellora::ui {

ShelfListModel::ShelfListModel(QObject* parent) : KeyedListModel({"shelf"}, parent) {}

void ShelfListModel::setShelves(std::vector<ShelfModel> shelves) {
    std::vector<QString> ids;
    std::vector<Row> rows;
    QSet<QString> seen;
    for (const ShelfModel& shelf : shelves) {
        ids.push_back(shelf.id);
        ShelfViewModel* view = m_views.value(shelf.id);
        if (!view) {
            view = new ShelfViewModel(this);
            m_views.insert(shelf.id, view);
        }
        // Of several shelves with one id the first is shown, as the rows are.
        if (!seen.contains(shelf.id)) view->setShelf(shelf);
        seen.insert(shelf.id);
        rows.push_back(Row{QVariant(), QVariant::fromValue(view)});
    }
    const std::vector<std::size_t> kept = applyRows(ids, std::move(rows));
    for (auto it = m_views.begin(); it != m_views.end();) {
        if (seen.contains(it.key())) {
            ++it;
            continue;
        }
        // Delegates of the removed row may still hold it until the view has caught up.
        it.value()->deleteLater();
        it = m_views.erase(it);
    }
    std::vector<ShelfModel> stored;
    stored.reserve(kept.size());
    for (const std::size_t i : kept) stored.push_back(std::move(shelves[i]));
    m_shelves = std::move(stored);
}

ShelfViewModel* ShelfListModel::shelf(const QString& id) const { return m_views.value(id); }

}  // namespace pellora::ui
