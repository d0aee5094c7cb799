/*
 * Serves the stored values to a view through a single role: setRows() swaps the list inside a
 * model reset, and data() answers any other role or a bad index with an empty QVariant.
 */
#include "app/model/ValueListModel.hpp"

namespace pellora::app {

namespace {

constexpr int kValueRole = Qt::UserRole + 1;

}  // namespace

ValueListModel::ValueListModel(QObject* parent) : QAbstractListModel(parent) {}

int ValueListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count(); }

QVariant ValueListModel::data(const QModelIndex& index, int role) const {
    if (role != kValueRole || !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    return m_rows.at(index.row());
}

QHash<int, QByteArray> ValueListModel::roleNames() const { return {{kValueRole, QByteArrayLiteral("modelData")}}; }

void ValueListModel::setRows(QVariantList rows) {
    if (rows == m_rows) return;
    // Compared before the move replaces m_rows; a new list of the same length emits no
    // countChanged.
    const bool counted = rows.size() != m_rows.size();
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
    if (counted) Q_EMIT countChanged();
}

}  // namespace pellora::app
