#pragma once
// The sidebar's rows and the Activity row's count: the seven destinations in three groups (two
// top rows, the "Library" section, an unnamed section), each with its title and symbol, and the
// count of active downloads shown beside Activity from 1 up. Pure functions and a QML singleton
// over them; main thread for the singleton.

#include <optional>
#include <vector>

#include <qqmlintegration.h>
#include <QObject>
#include <QString>
#include <QVariantList>

#include "app/model/SidebarItem.hpp"

class QQmlEngine;
class QJSEngine;

namespace pellora::app {

struct SidebarRow {
    SidebarItem item;
    QString section;  // "" for the top group and the unnamed section
    int group = 0;    // 0 top, 1 "Library", 2 unnamed
    QString symbol;
};

const std::vector<SidebarRow>& sidebarRows();
// The row `step` rows away from `from` (-1 Up, +1 Down), held at the first and the last row; from no
// row, Down reaches the first and Up the last.
std::optional<SidebarItem> sidebarNeighbour(std::optional<SidebarItem> from, int step);
// Whether the row at `index` begins a group after the first (a gap, or its section's heading, goes
// above it).
bool sidebarOpensGroup(int index);
QString sidebarSymbol(SidebarItem item);
// "12" from 1 up; empty for 0 or less (no count shown).
QString activityCountText(qint64 count);
// "12 active downloads"; empty when no count is shown.
QString activityCountAccessibleName(qint64 count);

class SidebarRowValue {
    Q_GADGET
    QML_VALUE_TYPE(sidebarRow)
    QML_UNCREATABLE("Rows come from the sidebar rules")
    Q_PROPERTY(QString item MEMBER item CONSTANT)
    Q_PROPERTY(QString title MEMBER title CONSTANT)
    Q_PROPERTY(QString symbol MEMBER symbol CONSTANT)
    Q_PROPERTY(QString section MEMBER section CONSTANT)
    Q_PROPERTY(int group MEMBER group CONSTANT)
public:
    QString item;
    QString title;
    QString symbol;
    QString section;
    int group = 0;
};

class SidebarRules : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QVariantList rows READ rows CONSTANT)
public:
    using QObject::QObject;
    QVariantList rows() const;
    // The title of a destination's raw value; empty for anything else.
    Q_INVOKABLE QString title(const QString& raw) const;
    Q_INVOKABLE QString countText(int count) const { return activityCountText(count); }
    Q_INVOKABLE QString countAccessibleName(int count) const { return activityCountAccessibleName(count); }
    Q_INVOKABLE bool opensGroup(int index) const { return sidebarOpensGroup(index); }
    // The raw value of the row Up (-1) or Down (+1) moves to from `raw`.
    Q_INVOKABLE QString neighbour(const QString& raw, int step) const;
};

}  // namespace pellora::app
