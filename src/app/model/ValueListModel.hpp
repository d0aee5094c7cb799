#pragma once
// A list of values (gadgets) as a list model, for the views that repeat them: each row's value is
// its "modelData" role, and `count` is the number of rows. A list equal to the one shown changes
// nothing; any other resets the rows, as a view handed a new list draws its delegates anew.
// Main thread only.

#include <utility>

#include <qqmlintegration.h>
#include <QAbstractListModel>
#include <QList>
#include <QVariant>

namespace pellora::app {

class ValueListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the model whose list it shows")
    Q_PROPERTY(int count READ count NOTIFY countChanged FINAL)
public:
    explicit ValueListModel(QObject* parent = nullptr);

    template <class T>
    void setValues(const QList<T>& values) {
        QVariantList rows;
        rows.reserve(values.size());
        for (const T& value : values) rows.append(QVariant::fromValue(value));
        setRows(std::move(rows));
    }

    // A model that is a child of `owner` and shows `values()`, read now and again each time `owner`
    // emits `changed`.
    template <class Owner, class Signal, class Values>
    static ValueListModel* following(Owner* owner, Signal changed, Values values) {
        auto* model = new ValueListModel(owner);
        model->setValues(values());
        QObject::connect(owner, changed, model, [model, values] { model->setValues(values()); });
        return model;
    }

    int count() const { return static_cast<int>(m_rows.size()); }
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void countChanged();

private:
    void setRows(QVariantList rows);

    QVariantList m_rows;
};

}  // namespace pellora::app
