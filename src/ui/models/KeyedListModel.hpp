#pragma once
// A list model whose rows are keyed by stable ids. Handing it a new list changes it in place:
// rows that went are removed, rows that moved are moved (the fewest moves that restore the order),
// new rows are inserted and kept rows report only the roles whose values changed. An equal list
// emits nothing, so views keep their scroll position, focus and delegates. A change that would take
// more than `kMostSteps` separate removals and moves resets the model instead.
//
// The steps from the rows shown to a new list (a `Change`) can be worked out on any thread from a
// `Base` taken on the main thread, so that a large list costs the main thread only the signals and
// the swap of the rows. The model itself is main thread only.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include <qqmlintegration.h>
#include <QAbstractListModel>
#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>

namespace pellora::ui {

class KeyedListModel : public QAbstractListModel {
    Q_OBJECT
    // Known to QML as the base of the list models, so that their count and look-ups are typed. QML
    // learns a model's base only from its full name: a model derives from pellora::ui::KeyedListModel.
    QML_ANONYMOUS
    Q_PROPERTY(int count READ count NOTIFY countChanged FINAL)
    struct Table;

public:
    // Role 0 of every model is the row's id, "itemId" in QML.
    static constexpr int kIdRole = Qt::UserRole + 1;
    static constexpr std::size_t kMostSteps = 64;

    // The values of one row, in the order of the role names given to the constructor (the id first).
    using Row = std::vector<QVariant>;

    // The rows of the model at one moment, read-only and shared: a change is worked out against it.
    class Base {
    public:
        Base() = default;

    private:
        friend class KeyedListModel;
        std::shared_ptr<const Table> m_table;
        std::uint64_t m_version = 0;
        std::size_t m_roleCount = 0;
    };

    // The steps that bring the rows of a base to a new list, and that list's rows. Made once, used
    // once; a change whose base is no longer the model's is worked out again when applied.
    class Change {
    public:
        Change() = default;
        // The positions in the input of the rows kept (later rows with an id already seen are
        // dropped), in order.
        const std::vector<std::size_t>& kept() const { return m_kept; }
        // The kept rows' ids, in order.
        const std::vector<QString>& ids() const;
        bool resets() const { return m_resets; }

    private:
        friend class KeyedListModel;
        struct Span {
            int first = 0;
            int last = 0;
        };
        struct Move {
            int from = 0;
            // The row, counted before the move, before which the moved row goes.
            int before = 0;
        };
        struct Changed {
            Span rows;
            QList<int> roles;
        };
        std::shared_ptr<Table> m_table;
        std::vector<std::size_t> m_kept;
        std::uint64_t m_baseVersion = 0;
        bool m_resets = false;
        // In the order they are made, each in the rows as they stand at its turn.
        std::vector<Span> m_removals;
        std::vector<Move> m_moves;
        std::vector<Span> m_insertions;
        std::vector<Changed> m_changes;
    };

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const;
    // The rows' ids, in order.
    const std::vector<QString>& ids() const;
    // The row of an id, or -1.
    Q_INVOKABLE int indexOf(const QString& id) const;
    Q_INVOKABLE QString idAt(int row) const;
    // The value of a role (by its QML name) in a row; undefined outside the list.
    Q_INVOKABLE QVariant valueAt(int row, const QString& role) const;

    // Doubles compare as numbers (NaN differs from itself, -0.0 equals 0.0); maps key by key.
    static bool sameValue(const QVariant& a, const QVariant& b);

    // The rows shown now, for a change worked out elsewhere.
    Base base() const;
    // Pure: any thread. `ids` and `rows` have the same length.
    static Change diff(Base base, const std::vector<QString>& ids, std::vector<Row> rows);
    // Emits the change's steps and takes its rows. A change made against another base is worked
    // out again here first.
    void apply(Change change);

Q_SIGNALS:
    void countChanged();

protected:
    // `roles`: the QML names of the roles after "itemId".
    KeyedListModel(std::vector<QByteArray> roles, QObject* parent);

    // Brings the rows to `ids` and `rows` (same length) at once, on the main thread. Of several
    // rows with one id the first is kept; returns the positions in the input of the rows kept, in
    // order.
    std::vector<std::size_t> applyRows(const std::vector<QString>& ids, std::vector<Row> rows);

private:
    // The model's own rows, copied first if a base taken earlier still shares them.
    Table& writableTable();

    std::vector<QByteArray> m_roles;
    std::shared_ptr<Table> m_table;
    // Moves with every change of the rows.
    std::uint64_t m_version = 0;
};

}  // namespace pellora::ui
