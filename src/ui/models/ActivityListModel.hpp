#pragma once
// The activity items as a keyed list model: one row per ActivityItem, keyed by its id, one role
// per field (absent values undefined), so a new sample redraws only the fields that moved. Main
// thread.

#include <vector>

#include <qqmlintegration.h>

#include "ui/models/KeyedListModel.hpp"
#include "ui/models/TitleModels.hpp"

namespace pellora::ui {

class ActivityListModel : public KeyedListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Activity lists are filled by view models")
public:
    explicit ActivityListModel(QObject* parent = nullptr);

    void setItems(std::vector<ActivityItem> items);
    const std::vector<ActivityItem>& items() const { return m_items; }

private:
    std::vector<ActivityItem> m_items;
};

}  // namespace pellora::ui
