#pragma once
// A list model whose rows are keyed by stable ids. Handing it a new list changes it in place:
// rows that went are removed, rows that moved are moved (the fewest moves that restore the order),
// new rows are inserted and kept rows report only the roles whose values changed. An equal list
// emits nothing, so views keep their scroll position, focus and delegates. A change that would take
// more than `kMostSteps` separate removals and moves resets the model instead. Main thread only.

#include <cstddef>
#include <vector>

#include <QAbstractListModel>
#include <QByteArray>
#include <QString>
#include <QVariant>

namespace pellora::ui {

class KeyedListModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    // Role 0 of every model is the row's id, "itemId" in QML.
    static constexpr int kIdRole = Qt::UserRole + 1;
    static constexpr std::size_t kMostSteps = 64;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return static_cast<int>(m_ids.size()); }
    // The row of an id, or -1.
    Q_INVOKABLE int indexOf(const QString& id) const;
    Q_INVOKABLE QString idAt(int row) const;
    // The value of a role (by its QML name) in a row; undefined outside the list.
    Q_INVOKABLE QVariant valueAt(int row, const QString& role) const;

    // Doubles compare as numbers (NaN differs from itself, -0.0 equals 0.0); maps key by key.
    static bool sameValue(const QVariant& a, const QVariant& b);

Q_SIGNALS:
    void countChanged();

protected:
    // The values of one row, in the order of the role names given to the constructor (the id first).
    using Row = std::vector<QVariant>;

    // `roles`: the QML names of the roles after "itemId".
    KeyedListModel(std::vector<QByteArray> roles, QObject* parent);

    // Brings the rows to `ids` and `rows` (same length). Of several rows with one id the first is
    // kept; returns the positions in the input of the rows kept, in order.
    std::vector<std::size_t> applyRows(const std::vector<QString>& ids, std::vector<Row> rows);

private:
    std::vector<QByteArray> m_roles;
    std::vector<QString> m_ids;
    std::vector<Row> m_rows;
};

}  // namespace pellora::ui
