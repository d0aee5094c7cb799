/*
 * Holds a table of ids and rows and brings it to a new list by computed steps. base() shares the
 * current table together with its version, diff() compares that table with the new rows and
 * records removals, moves, insertions and role changes in that order, and apply() replays them
 * between the matching Qt begin and end calls. Each step's positions count on the earlier steps
 * having been made, so the order of the four groups can't change. The version tells apply()
 * whether the steps still fit the rows shown; applyRows() runs the whole path in one call.
 */
#include "ui/models/KeyedListModel.hpp"

#include <algorithm>
#include <iterator>
#include <limits>
#include <utility>

#include <QHash>

#include "ui/models/ReleaseOffMain.hpp"

namespace pellora::ui {

namespace {

// The positions of a longest strictly increasing subsequence of `values`.
std::vector<bool> longestIncreasing(const std::vector<int>& values) {
    // Patience method, O(n log n). For the values 2, 0, 1 the 0 replaces the 2 as the best tail of
    // length 1, then 1 extends it, so positions 1 and 2 are kept and only the 2 has to move.
    std::vector<int> tails;  // positions of the smallest tail of each length
    std::vector<int> previous(values.size(), -1);
    for (int i = 0; i < static_cast<int>(values.size()); ++i) {
        const auto it = std::lower_bound(tails.begin(), tails.end(), values[i],
                                         [&](int position, int value) { return values[position] < value; });
        // The link goes to the tail one shorter at this moment; later replacements in `tails`
        // don't alter it, which is why the run can be walked back from its end.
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

// The two vectors run in parallel: ids[i] belongs to rows[i], and slot 0 of that row repeats the
// id. Every step in apply() edits both.
struct KeyedListModel::Table {
    std::vector<QString> ids;
    std::vector<Row> rows;
};

KeyedListModel::KeyedListModel(std::vector<QByteArray> roles, QObject* parent)
    : QAbstractListModel(parent), m_roles(std::move(roles)), m_table(makeReleasedOffMain(Table{})) {
    // With the name in front, an index into m_roles is also the column in a Row, and role number
    // minus kIdRole gives the same index.
    m_roles.insert(m_roles.begin(), QByteArrayLiteral("itemId"));
}

// A flat list has no children, so a valid parent, which is one of the rows, gets 0.
int KeyedListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count(); }

int KeyedListModel::count() const { return static_cast<int>(m_table->ids.size()); }

const std::vector<QString>& KeyedListModel::ids() const { return m_table->ids; }

QVariant KeyedListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= count()) return {};
    // Qt's built-in roles such as Qt::DisplayRole lie below kIdRole, give a negative column and so
    // return an invalid value.
    const int column = role - kIdRole;
    if (column < 0 || column >= static_cast<int>(m_roles.size())) return {};
    return m_table->rows[static_cast<std::size_t>(index.row())][static_cast<std::size_t>(column)];
}

QHash<int, QByteArray> KeyedListModel::roleNames() const {
    QHash<int, QByteArray> names;
    for (std::size_t i = 0; i < m_roles.size(); ++i) names.insert(kIdRole + static_cast<int>(i), m_roles[i]);
    return names;
}

// A linear scan; the ids are unique after diff(), so the first hit is the only one.
int KeyedListModel::indexOf(const QString& id) const {
    const std::vector<QString>& all = m_table->ids;
    const auto it = std::find(all.begin(), all.end(), id);
    return it == all.end() ? -1 : static_cast<int>(it - all.begin());
}

QString KeyedListModel::idAt(int row) const {
    return row >= 0 && row < count() ? m_table->ids[static_cast<std::size_t>(row)] : QString();
}

// Looks the role up by name on each call, with "itemId" at column 0; an unknown name gives an
// invalid value, as a row outside the list does.
QVariant KeyedListModel::valueAt(int row, const QString& role) const {
    if (row < 0 || row >= count()) return {};
    const QByteArray name = role.toUtf8();
    const auto it = std::find(m_roles.begin(), m_roles.end(), name);
    if (it == m_roles.end()) return {};
    return m_table->rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(it - m_roles.begin())];
}

// Decides whether a kept row reports a role. Maps and lists recurse so that the rule for doubles
// also holds for values nested in them. A NaN is therefore reported as changed at every diff.
bool KeyedListModel::sameValue(const QVariant& a, const QVariant& b) {
    const int ta = a.typeId();
    const int tb = b.typeId();
    if (ta == QMetaType::Double && tb == QMetaType::Double) return a.toDouble() == b.toDouble();
    if (ta == QMetaType::QVariantMap && tb == QMetaType::QVariantMap) {
        const QVariantMap ma = a.toMap();
        const QVariantMap mb = b.toMap();
        // With equal sizes, finding each key of one map in the other proves that the key sets
        // match.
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
    // Values of different types count as changed even if they would convert to each other: an
    // integer 1 and a double 1.0 differ.
    if (ta != tb) return false;
    return a == b;
}

// A default-constructed change has no table, so the reference returned then is to a static empty
// list.
const std::vector<QString>& KeyedListModel::Change::ids() const {
    static const std::vector<QString> none;
    return m_table ? m_table->ids : none;
}

// Shares the table without copying it. While the base lives, writableTable() sees a second owner
// and copies before editing, so the rows seen through the base don't change.
KeyedListModel::Base KeyedListModel::base() const {
    Base base;
    base.m_table = m_table;
    base.m_version = m_version;
    base.m_roleCount = m_roles.size();
    return base;
}

// Builds the new table first, then simulates the steps on lists of positions and never touches the
// base's rows. The input rows are moved from.
KeyedListModel::Change KeyedListModel::diff(Base base, const std::vector<QString>& inputIds,
                                            std::vector<Row> inputRows) {
    Change change;
    change.m_baseVersion = base.m_version;
    change.m_table = makeReleasedOffMain(Table{});
    Table& next = *change.m_table;

    // Later rows with an id already seen are dropped.
    QHash<QString, int> target;
    target.reserve(static_cast<qsizetype>(inputIds.size()));
    next.ids.reserve(inputIds.size());
    next.rows.reserve(inputIds.size());
    for (std::size_t i = 0; i < inputIds.size(); ++i) {
        if (target.contains(inputIds[i])) continue;
        // Maps each id to its row in the new list, counted after duplicates are dropped, so it can
        // be lower than `i`.
        target.insert(inputIds[i], static_cast<int>(next.ids.size()));
        change.m_kept.push_back(i);
        next.ids.push_back(inputIds[i]);
        Row row = std::move(inputRows[i]);
        // Without a base the role count is the model's to set when the change is worked out again.
        row.resize(base.m_roleCount > 0 ? base.m_roleCount : std::max<std::size_t>(row.size(), 1));
        row[0] = inputIds[i];
        next.rows.push_back(std::move(row));
    }
    if (!base.m_table) {
        // No base to compare with: the model works the steps out when it is handed the change.
        change.m_baseVersion = std::numeric_limits<std::uint64_t>::max();
        return change;
    }
    const Table& shown = *base.m_table;
    const int rowCount = static_cast<int>(shown.ids.size());
    const int nextCount = static_cast<int>(next.ids.size());

    // The targets of the kept rows in their present order, and where each stands in the base; the
    // rows outside the longest increasing run of targets are the ones that move.
    std::vector<int> order;
    std::vector<int> origin;
    std::vector<char> stays(shown.ids.size(), 0);
    order.reserve(shown.ids.size());
    origin.reserve(shown.ids.size());
    std::size_t removals = 0;
    for (int r = 0; r < rowCount; ++r) {
        const auto found = target.constFind(shown.ids[static_cast<std::size_t>(r)]);
        if (found == target.cend()) {
            // Counts runs, not rows: a missing row adds one only at the top of the list or right
            // after a row that stays. Losing rows 3 to 90 is a single removal.
            if (r == 0 || stays[static_cast<std::size_t>(r) - 1]) ++removals;
        } else {
            stays[static_cast<std::size_t>(r)] = 1;
            order.push_back(*found);
            origin.push_back(r);
        }
    }
    // `order` now holds the new positions of the surviving rows in their present order. For A B C
    // D becoming D A B C it is 1, 2, 3, 0, and only D falls outside the run.
    const std::vector<bool> stable = longestIncreasing(order);
    const auto moves = static_cast<std::size_t>(std::count(stable.begin(), stable.end(), false));
    // Each separate removal or move is a pass over the list: a change made of many (a new sort or
    // filter over a large list) is one reset instead, which views also rebuild once.
    if (removals + moves > kMostSteps) {
        change.m_resets = true;
        return change;
    }

    // 1. The rows that went, one contiguous run at a time from the end.
    for (int last = rowCount - 1; last >= 0;) {
        if (stays[static_cast<std::size_t>(last)]) {
            --last;
            continue;
        }
        int first = last;
        while (first > 0 && !stays[static_cast<std::size_t>(first) - 1]) --first;
        // Going from the end keeps the positions of the runs still to be removed valid. If rows 1,
        // 2 and 4 of five go, the spans are 4 to 4, then 1 to 2.
        change.m_removals.push_back({first, last});
        last = first - 1;
    }

    // 2. The rows outside a longest run already in order, each moved before the first row in its
    // relative place that comes after it (the removals kept the order of the rest).
    std::vector<char> placed(next.ids.size(), 0);
    // `placed` is indexed by new position and marks rows whose relative order is settled; only
    // these can serve as landmarks for a move.
    std::vector<int> moving;
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (stable[i]) {
            placed[static_cast<std::size_t>(order[i])] = 1;
        } else {
            moving.push_back(order[i]);
        }
    }
    std::sort(moving.begin(), moving.end());
    for (const int t : moving) {
        const int from = static_cast<int>(std::find(order.begin(), order.end(), t) - order.begin());
        // With no settled row of a higher target, the row goes to the end, which the position one
        // past the last row stands for.
        int before = static_cast<int>(order.size());
        for (int r = 0; r < static_cast<int>(order.size()); ++r) {
            const int other = order[static_cast<std::size_t>(r)];
            if (r != from && placed[static_cast<std::size_t>(other)] && other > t) {
                before = r;
                break;
            }
        }
        // A row already standing right before its landmark needs no step, and Qt's beginMoveRows
        // refuses a destination directly after the moved row.
        if (before != from && before != from + 1) {
            change.m_moves.push_back({from, before});
            // Taking the row out shifts those behind it up by one. With targets 2, 0, 1, row 0
            // goes before position 3, so it is reinserted at 2. `origin` follows along so that
            // each row can still find its old values.
            const int to = before > from ? before - 1 : before;
            const int row = origin[static_cast<std::size_t>(from)];
            order.erase(order.begin() + from);
            origin.erase(origin.begin() + from);
            order.insert(order.begin() + to, t);
            origin.insert(origin.begin() + to, row);
        }
        placed[static_cast<std::size_t>(t)] = 1;
    }

    // 3. The old rows are now in order: every target between them is new, inserted a run at a
    // time; the kept rows report the roles whose values changed, a run of rows with the same
    // roles at a time.
    std::size_t k = 0;
    // `i` walks the new list and `k` the survivors, both ascending. If A C becomes A B C D,
    // `order` is 0, 2, and the insertions are 1 to 1 and 3 to 3, positions that hold when the runs
    // are inserted from the top.
    for (int i = 0; i < nextCount;) {
        if (k < order.size() && order[k] == i) {
            const Row& before = shown.rows[static_cast<std::size_t>(origin[k])];
            const Row& after = next.rows[static_cast<std::size_t>(i)];
            QList<int> roles;
            // Starts at 1 because the rows were matched by id, so slot 0 is equal.
            for (std::size_t role = 1; role < after.size(); ++role) {
                if (role >= before.size() || !sameValue(before[role], after[role]))
                    roles.append(kIdRole + static_cast<int>(role));
            }
            if (!roles.isEmpty()) {
                // Extends the last span only if this row follows it directly and has the same role
                // list; otherwise one dataChanged would announce rows or roles that did not
                // change.
                if (!change.m_changes.empty() && change.m_changes.back().rows.last == i - 1 &&
                    change.m_changes.back().roles == roles) {
                    change.m_changes.back().rows.last = i;
                } else {
                    change.m_changes.push_back({{i, i}, std::move(roles)});
                }
            }
            ++k;
            ++i;
            continue;
        }
        const int first = i;
        while (i + 1 < nextCount && !(k < order.size() && order[k] == i + 1)) ++i;
        change.m_insertions.push_back({first, i});
        ++i;
    }
    return change;
}

// A table shared with a base is copied, not edited, because a diff on another thread may be
// reading it.
KeyedListModel::Table& KeyedListModel::writableTable() {
    if (m_table.use_count() > 1) m_table = makeReleasedOffMain(Table(*m_table));
    return *m_table;
}

// Must run on the main thread, and consumes the change. It takes one of three ways: whole table
// swapped, nothing to do, or the steps replayed one by one.
void KeyedListModel::apply(Change change) {
    // A change made by no diff is the empty list.
    if (!change.m_table) change.m_table = makeReleasedOffMain(Table{});
    if (change.m_baseVersion != m_version) {
        // Made against rows this model no longer shows: the steps are worked out again.
        std::vector<std::size_t> kept = std::move(change.m_kept);
        const std::shared_ptr<Table> rows = std::move(change.m_table);
        change = diff(base(), rows->ids, std::move(rows->rows));
        // The second diff saw rows already freed of duplicates and would number them from 0
        // without gaps, so the positions in the caller's input are put back.
        change.m_kept = std::move(kept);
    }
    const int before = count();
    std::shared_ptr<Table> fresh = std::move(change.m_table);
    // Filling an empty list is a single insertion covering all the new rows, so the table can be
    // swapped in without moving rows one at a time.
    const bool everything = change.m_insertions.size() == 1 && before == 0 &&
                            change.m_insertions.front().last + 1 == static_cast<int>(fresh->ids.size());
    if (change.m_resets || everything) {
        // The whole list at once: the prepared rows are taken as they are.
        if (change.m_resets) {
            beginResetModel();
        } else {
            beginInsertRows({}, 0, change.m_insertions.front().last);
        }
        ++m_version;
        // The swap has to fall between the begin and end calls. The old rows pass to `fresh` and
        // are let go on return, after the views have been told.
        std::swap(m_table, fresh);
        if (change.m_resets) {
            endResetModel();
        } else {
            endInsertRows();
        }
        if (count() != before) Q_EMIT countChanged();
        return;
    }
    // Returning before the version changes keeps bases already taken valid, so a change worked out
    // against them needs no second diff.
    if (change.m_removals.empty() && change.m_moves.empty() && change.m_insertions.empty() && change.m_changes.empty())
        return;

    ++m_version;
    Table& rows = writableTable();
    for (const Change::Span& span : change.m_removals) {
        beginRemoveRows({}, span.first, span.last);
        rows.ids.erase(rows.ids.begin() + span.first, rows.ids.begin() + span.last + 1);
        rows.rows.erase(rows.rows.begin() + span.first, rows.rows.begin() + span.last + 1);
        endRemoveRows();
    }
    for (const Change::Move& move : change.m_moves) {
        beginMoveRows({}, move.from, move.from, {}, move.before);
        QString id = std::move(rows.ids[static_cast<std::size_t>(move.from)]);
        Row row = std::move(rows.rows[static_cast<std::size_t>(move.from)]);
        rows.ids.erase(rows.ids.begin() + move.from);
        rows.rows.erase(rows.rows.begin() + move.from);
        // The same correction as in diff(): `before` counts rows with the moved one still in
        // place, while the insert happens after its erase.
        const int to = move.before > move.from ? move.before - 1 : move.before;
        rows.ids.insert(rows.ids.begin() + to, std::move(id));
        rows.rows.insert(rows.rows.begin() + to, std::move(row));
        endMoveRows();
    }
    for (const Change::Span& span : change.m_insertions) {
        beginInsertRows({}, span.first, span.last);
        rows.ids.insert(rows.ids.begin() + span.first, fresh->ids.begin() + span.first,
                        fresh->ids.begin() + span.last + 1);
        // Rows are moved out of the new table but ids are copied. An inserted row is never also in
        // m_changes, so the loop below doesn't meet a row emptied here.
        rows.rows.insert(rows.rows.begin() + span.first, std::make_move_iterator(fresh->rows.begin() + span.first),
                         std::make_move_iterator(fresh->rows.begin() + span.last + 1));
        endInsertRows();
    }
    // Runs last because its positions are those of the finished list. The whole row is replaced,
    // though only the differing roles are announced.
    for (const Change::Changed& changed : change.m_changes) {
        for (int r = changed.rows.first; r <= changed.rows.last; ++r)
            rows.rows[static_cast<std::size_t>(r)] = std::move(fresh->rows[static_cast<std::size_t>(r)]);
        Q_EMIT dataChanged(index(changed.rows.first), index(changed.rows.last), changed.roles);
    }
    // Emitted once after all the steps, and not at all if removals and insertions cancel out in
    // number.
    if (count() != before) Q_EMIT countChanged();
}

std::vector<std::size_t> KeyedListModel::applyRows(const std::vector<QString>& ids, std::vector<Row> rows) {
    Change change = diff(base(), ids, std::move(rows));
    // Copied before apply() takes the change, since the caller needs these positions to line its
    // own data up with the rows.
    std::vector<std::size_t> kept = change.m_kept;
    apply(std::move(change));
    return kept;
}

}  // namespace pellora::ui
