#include "ui/models/KeyedListModel.hpp"

#include <algorithm>

#include <QHash>
#include <QSet>

namespace pellora::ui {

namespace {

// The positions of a longest strictly increasing subsequence of `values`.
std::vector<bool> longestIncreasing(const std::vector<int>& values) {
    std::vector<int> tails;  // positions of the smallest tail of each length
    std::vector<int> previous(values.size(), -1);
    for (int i = 0; i < static_cast<int>(values.size()); ++i) {
        const auto it = std::lower_bound(tails.begin(), tails.end(), values[i],
                                         [&](int position, int value) { return values[position] < value; });
        if (it != tails.begin()) previous[i] = *(it - 1);
        if (it == tails.end()) {
            tails.push_back(i);
        } else {
            *it = i;
        }
    }
    std::vector<bool> kept(values.size(), false);
    for (int i = tails.empty() ? -1 : tails.back(); i >= 0; i = previous[i]) kept[i] = true;
    return kept;
}

}  // namespace

KeyedListModel::KeyedListModel(std::vector<QByteArray> roles, QObject* parent)
    : QAbstractListModel(parent), m_roles(std::move(roles)) {
    m_roles.insert(m_roles.begin(), QByteArrayLiteral("itemId"));
}

int KeyedListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count(); }

QVariant KeyedListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= count()) return {};
    const int column = role - kIdRole;
    if (column < 0 || column >= static_cast<int>(m_roles.size())) return {};
    return m_rows[static_cast<std::size_t>(index.row())][static_cast<std::size_t>(column)];
}

QHash<int, QByteArray> KeyedListModel::roleNames() const {
    QHash<int, QByteArray> names;
    for (std::size_t i = 0; i < m_roles.size(); ++i) names.insert(kIdRole + static_cast<int>(i), m_roles[i]);
    return names;
}

int KeyedListModel::indexOf(const QString& id) const {
    const auto it = std::find(m_ids.begin(), m_ids.end(), id);
    return it == m_ids.end() ? -1 : static_cast<int>(it - m_ids.begin());
}

QString KeyedListModel::idAt(int row) const {
    return row >= 0 && row < count() ? m_ids[static_cast<std::size_t>(row)] : QString();
}

QVariant KeyedListModel::valueAt(int row, const QString& role) const {
    if (row < 0 || row >= count()) return {};
    const QByteArray name = role.toUtf8();
    const auto it = std::find(m_roles.begin(), m_roles.end(), name);
    if (it == m_roles.end()) return {};
    return m_rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(it - m_roles.begin())];
}

bool KeyedListModel::sameValue(const QVariant& a, const QVariant& b) {
    const int ta = a.typeId();
    const int tb = b.typeId();
    if (ta == QMetaType::Double && tb == QMetaType::Double) return a.toDouble() == b.toDouble();
    if (ta == QMetaType::QVariantMap && tb == QMetaType::QVariantMap) {
        const QVariantMap ma = a.toMap();
        const QVariantMap mb = b.toMap();
        if (ma.size() != mb.size()) return false;
        for (auto it = ma.begin(); it != ma.end(); ++it) {
            const auto other = mb.find(it.key());
            if (other == mb.end() || !sameValue(it.value(), other.value())) return false;
        }
        return true;
    }
    if (ta == QMetaType::QVariantList && tb == QMetaType::QVariantList) {
        const QVariantList la = a.toList();
        const QVariantList lb = b.toList();
        if (la.size() != lb.size()) return false;
        for (qsizetype i = 0; i < la.size(); ++i) {
            if (!sameValue(la[i], lb[i])) return false;
        }
        return true;
    }
    if (ta != tb) return false;
    return a == b;
}

std::vector<std::size_t> KeyedListModel::applyRows(const std::vector<QString>& inputIds, std::vector<Row> inputRows) {
    // Later rows with an id already seen are dropped.
    std::vector<std::size_t> kept;
    std::vector<QString> ids;
    std::vector<Row> rows;
    QHash<QString, int> target;
    for (std::size_t i = 0; i < inputIds.size(); ++i) {
        if (target.contains(inputIds[i])) continue;
        target.insert(inputIds[i], static_cast<int>(ids.size()));
        kept.push_back(i);
        ids.push_back(inputIds[i]);
        Row row = std::move(inputRows[i]);
        row.resize(m_roles.size());
        row[0] = inputIds[i];
        rows.push_back(std::move(row));
    }
    const int before = count();

    // The targets of the kept rows in their present order; the rows outside its longest increasing
    // run are the ones that move.
    std::vector<int> order;
    order.reserve(m_ids.size());
    std::size_t removals = 0;
    bool removing = false;
    for (const QString& id : m_ids) {
        const auto found = target.constFind(id);
        if (found == target.cend()) {
            if (!removing) ++removals;
            removing = true;
        } else {
            removing = false;
            order.push_back(*found);
        }
    }
    const std::vector<bool> stable = longestIncreasing(order);
    const auto moves = static_cast<std::size_t>(std::count(stable.begin(), stable.end(), false));
    // Each separate removal or move is a pass over the list: a change made of many (a new sort or
    // filter over a large list) is one reset instead, which views also rebuild once.
    if (removals + moves > kMostSteps) {
        beginResetModel();
        m_ids = std::move(ids);
        m_rows = std::move(rows);
        endResetModel();
        if (count() != before) Q_EMIT countChanged();
        return kept;
    }

    // 1. Remove the rows that went, one contiguous run at a time from the end.
    for (int end = count() - 1; end >= 0;) {
        if (target.contains(m_ids[static_cast<std::size_t>(end)])) {
            --end;
            continue;
        }
        int start = end;
        while (start > 0 && !target.contains(m_ids[static_cast<std::size_t>(start - 1)])) --start;
        beginRemoveRows({}, start, end);
        m_ids.erase(m_ids.begin() + start, m_ids.begin() + end + 1);
        m_rows.erase(m_rows.begin() + start, m_rows.begin() + end + 1);
        endRemoveRows();
        end = start - 1;
    }

    // 2. Move the rows outside a longest run already in order, each to its place among the others
    // (the removals kept the order of the rest).
    std::vector<int> moving;
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (!stable[i]) moving.push_back(order[i]);
    }
    std::sort(moving.begin(), moving.end());
    QSet<int> placed;  // targets of rows that are in their relative place
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (stable[i]) placed.insert(order[i]);
    }
    for (const int t : moving) {
        int from = 0;
        while (target.value(m_ids[static_cast<std::size_t>(from)]) != t) ++from;
        int to = 0;  // rows in place that come before this one
        for (int r = 0; r < count(); ++r) {
            const int other = target.value(m_ids[static_cast<std::size_t>(r)]);
            if (r != from && placed.contains(other) && other < t) ++to;
        }
        // Rows not yet placed keep their spots; the destination counts only rows in place, so
        // skip past rows not yet placed that sit before it.
        int position = 0;
        for (int seen = 0; position < count(); ++position) {
            if (position == from) continue;
            const int other = target.value(m_ids[static_cast<std::size_t>(position)]);
            if (placed.contains(other)) {
                if (seen == to) break;
                ++seen;
            }
        }
        // `position` is the row (in the list before the move) before which the moved row goes.
        if (position != from && position != from + 1) {
            beginMoveRows({}, from, from, {}, position);
            QString id = std::move(m_ids[static_cast<std::size_t>(from)]);
            Row row = std::move(m_rows[static_cast<std::size_t>(from)]);
            m_ids.erase(m_ids.begin() + from);
            m_rows.erase(m_rows.begin() + from);
            const int insertAt = position > from ? position - 1 : position;
            m_ids.insert(m_ids.begin() + insertAt, std::move(id));
            m_rows.insert(m_rows.begin() + insertAt, std::move(row));
            endMoveRows();
        }
        placed.insert(t);
    }

    // 3. Insert the new rows, runs at a time, and report the changed roles of the kept rows.
    const QSet<QString> old(m_ids.begin(), m_ids.end());
    for (int i = 0; i < static_cast<int>(ids.size());) {
        if (i < count() && m_ids[static_cast<std::size_t>(i)] == ids[static_cast<std::size_t>(i)]) {
            Row& current = m_rows[static_cast<std::size_t>(i)];
            Row& fresh = rows[static_cast<std::size_t>(i)];
            QList<int> changed;
            for (std::size_t role = 1; role < m_roles.size(); ++role) {
                if (!sameValue(current[role], fresh[role])) changed.append(kIdRole + static_cast<int>(role));
            }
            if (!changed.isEmpty()) {
                current = std::move(fresh);
                const QModelIndex at = index(i);
                Q_EMIT dataChanged(at, at, changed);
            }
            ++i;
            continue;
        }
        // Old rows are now in order, so ids[i] is new; so are the ids after it up to the next old one.
        int end = i;
        while (end + 1 < static_cast<int>(ids.size()) && !old.contains(ids[static_cast<std::size_t>(end) + 1])) ++end;
        beginInsertRows({}, i, end);
        m_ids.insert(m_ids.begin() + i, ids.begin() + i, ids.begin() + end + 1);
        m_rows.insert(m_rows.begin() + i, std::make_move_iterator(rows.begin() + i),
                      std::make_move_iterator(rows.begin() + end + 1));
        endInsertRows();
        i = end + 1;
    }
    if (count() != before) Q_EMIT countChanged();
    return kept;
}

}  // namespace pellora::ui
