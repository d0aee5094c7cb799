/*
 * Checks that the shelf and activity lists update in place when given a whole new list. For
 * shelves the view model object belongs to the id: it outlives a new list that still has that id,
 * and changes inside a shelf are announced by that object, not by the list. For activities a new
 * sample signals only the roles whose values differ, and failure texts are read back with their
 * secrets replaced. Spies are attached after the first list is set, so they see only the updates.
 */
#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "ui/models/ActivityListModel.hpp"
#include "ui/models/ShelfListModel.hpp"

using namespace pellora::ui;

namespace {

// Each poster id is also used as its title, so two calls with equal arguments build equal shelves.
ShelfModel shelf(const char* id, const char* title, std::vector<QString> posterIds = {}) {
    ShelfModel s{.id = QString::fromUtf8(id), .title = QString::fromUtf8(title)};
    for (const QString& p : posterIds) s.items.push_back(PosterItem({.id = p, .title = p}));
    return s;
}

}  // namespace

TEST(ShelfListModelTest, KeptShelvesKeepTheirViewModelAndChangeInPlace) {
    ShelfListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setShelves({shelf("continue", "Continue", {QStringLiteral("a")}), shelf("recent", "Recent")});
    // This pointer is compared and spied on through the rest of the test, so the assertion below
    // must stop a null one here.
    ShelfViewModel* recent = model.shelf(QStringLiteral("recent"));
    ASSERT_NE(recent, nullptr);
    EXPECT_EQ(model.valueAt(1, QStringLiteral("shelf")).value<ShelfViewModel*>(), recent);

    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy title(recent, &ShelfViewModel::titleChanged);
    // These are newly built values, not the earlier objects, so silence here shows that shelves
    // are compared by content.
    model.setShelves({shelf("continue", "Continue", {QStringLiteral("a")}), shelf("recent", "Recent")});
    EXPECT_EQ(changed.count() + removed.count() + title.count(), 0);

    // "Continue" leaves and "recent" slides from row 1 to row 0, which needs one removal and no
    // move.
    model.setShelves({shelf("recent", "Recently Added")});
    EXPECT_EQ(model.shelf(QStringLiteral("recent")), recent);
    EXPECT_EQ(title.count(), 1);
    EXPECT_EQ(removed.count(), 1);
    // The row still holds the same view model pointer, so the list has nothing to redraw. The new
    // title reaches views through titleChanged alone.
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(model.shelf(QStringLiteral("continue")), nullptr);
    EXPECT_EQ(model.shelves().size(), 1u);
}

TEST(ActivityListModelTest, ASampleRedrawsOnlyTheFieldsThatMoved) {
    ActivityListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    ActivityItem item;
    item.id = QStringLiteral("hash");
    item.title = QStringLiteral("Harbor");
    item.phase = ActivityPhase::downloading;
    item.fraction = 0.25;
    model.setItems({item});
    EXPECT_EQ(model.valueAt(0, QStringLiteral("phase")).toString(), QStringLiteral("downloading"));
    EXPECT_TRUE(model.valueAt(0, QStringLiteral("isActive")).toBool());
    // The total was never set, so the role is invalid and not zero.
    EXPECT_FALSE(model.valueAt(0, QStringLiteral("totalSeconds")).isValid());

    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    item.fraction = 0.5;
    model.setItems({item});
    ASSERT_EQ(changed.count(), 1);
    // Argument 2 of dataChanged is the role list. With a single entry required below, a move from
    // 0.25 to 0.5 may not redraw the title or phase.
    const auto roles = changed.at(0).at(2).value<QList<int>>();
    ASSERT_EQ(roles.size(), 1);
    EXPECT_EQ(model.roleNames().value(roles[0]), QByteArrayLiteral("fraction"));
}

TEST(ActivityListModelTest, AFailureIsShownRedacted) {
    ActivityListModel model;
    ActivityItem item;
    item.id = QStringLiteral("hash");
    item.phase = ActivityPhase::failed;
    // The raw text goes into the item; only the value after "passkey=" is replaced on the way out,
    // while the rest of the sentence stays readable.
    item.failureMessage =
        QStringLiteral("The tracker https://t.example.org/announce?passkey=abc123 refused the torrent.");
    model.setItems({item});
    EXPECT_EQ(model.valueAt(0, QStringLiteral("failureMessage")).toString(),
              QStringLiteral("The tracker https://t.example.org/announce?passkey=REDACTED refused the torrent."));
    // Clearing the message must make the role invalid, not leave the previous text or an empty
    // string.
    item.failureMessage.reset();
    model.setItems({item});
    EXPECT_FALSE(model.valueAt(0, QStringLiteral("failureMessage")).isValid());
}
