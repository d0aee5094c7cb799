// The list model of values the views repeat: each row reads as "modelData", an equal list keeps the
// rows (and so the views' delegates), any other resets them, and a followed list is read again on
// its owner's signal.
#include <gtest/gtest.h>

#include <QObject>
#include <QSignalSpy>

#include "app/model/ValueListModel.hpp"
#include "app/screens/library/LibraryScreenModel.hpp"

using namespace pellora;
using app::LibraryChoiceValue;

namespace {

LibraryChoiceValue rowValue(const app::ValueListModel& model, int row) {
    const int role = model.roleNames().key("modelData", -1);
    return model.data(model.index(row), role).value<LibraryChoiceValue>();
}

}  // namespace

TEST(ValueListModel, AnEqualListKeepsTheRowsAndAnyOtherResetsThem) {
    app::ValueListModel model;
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy counts(&model, &app::ValueListModel::countChanged);

    model.setValues(QList<LibraryChoiceValue>{{1, "All"}, {2, "Movies"}});
    EXPECT_EQ(model.count(), 2);
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_EQ(rowValue(model, 1), (LibraryChoiceValue{2, "Movies"}));
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(counts.count(), 1);

    model.setValues(QList<LibraryChoiceValue>{{1, "All"}, {2, "Movies"}});
    EXPECT_EQ(resets.count(), 1);

    model.setValues(QList<LibraryChoiceValue>{{1, "All"}, {2, "Films"}});
    EXPECT_EQ(resets.count(), 2);
    EXPECT_EQ(counts.count(), 1);
    EXPECT_EQ(rowValue(model, 1).title, "Films");

    model.setValues(QList<LibraryChoiceValue>{});
    EXPECT_EQ(model.count(), 0);
    EXPECT_EQ(counts.count(), 2);
}

TEST(ValueListModel, AFollowedListIsReadAgainOnItsOwnersSignal) {
    QObject owner;
    QList<LibraryChoiceValue> values{{1, "All"}};
    app::ValueListModel* model =
        app::ValueListModel::following(&owner, &QObject::objectNameChanged, [&values] { return values; });
    EXPECT_EQ(model->parent(), &owner);
    EXPECT_EQ(model->count(), 1);

    values.append({2, "Series"});
    EXPECT_EQ(model->count(), 1);
    owner.setObjectName(QStringLiteral("changed"));
    EXPECT_EQ(model->count(), 2);
    EXPECT_EQ(rowValue(*model, 1).title, "Series");
}
