#pragma once
// The shelves of a screen as a keyed list model: one row per ShelfModel, keyed by its id, whose
// one role is the shelf's view model. A shelf that stays keeps its view model, which takes the new
// values in place (its heading fields and posters notify only what changed). Main thread.

#include <vector>

#include <qqmlintegration.h>
#include <QHash>

#include "ui/models/KeyedListModel.hpp"
#include "ui/models/ShelfViewModel.hpp"

namespace pellora::ui {

class ShelfListModel : public pellora::ui::KeyedListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Shelf lists are filled by view models")
public:
    explicit ShelfListModel(QObject* parent = nullptr);

    void setShelves(std::vector<ShelfModel> shelves);
    const std::vector<ShelfModel>& shelves() const { return m_shelves; }
    // The view model of a shelf on the list, or null. The list owns it.
    Q_INVOKABLE pellora::ui::ShelfViewModel* shelf(const QString& id) const;

private:
    std::vector<ShelfModel> m_shelves;
    QHash<QString, ShelfViewModel*> m_views;
};

}  // namespace pellora::ui
