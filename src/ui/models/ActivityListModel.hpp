#pragma once
// The activity items as a keyed list model: one row per ActivityItem, keyed by its id, one role
// per field (absent values undefined), so a new sample redraws only the fields that moved. The rows
// may come in named sections, one after the other: each row then names its section and whether it
// opens or ends it ("section", "isFirst", "isLast"), and an item that moves to another section
// changes in place. Main thread.

#include <vector>

#include <QString>

#include <qqmlintegration.h>

#include "ui/models/KeyedListModel.hpp"
#include "ui/models/TitleModels.hpp"

namespace pellora::ui {

class ActivityListModel : public pellora::ui::KeyedListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Activity lists are filled by view models")
public:
    explicit ActivityListModel(QObject* parent = nullptr);

    struct Section {
        QString name;
        std::vector<ActivityItem> items;
    };

    // One list with no section name.
    void setItems(std::vector<ActivityItem> items);
    // The sections' items in order; empty sections add nothing.
    void setSections(std::vector<Section> sections);
    const std::vector<ActivityItem>& items() const { return m_items; }

private:
    std::vector<ActivityItem> m_items;
};

}  // namespace pellora::ui
