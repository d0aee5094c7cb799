// A keyed list's changes worked out on another thread than the model's, as the views' data sources
// do; a suite of its own so that the ThreadSanitizer pass runs it.
#include <algorithm>
#include <random>
#include <thread>
#include <utility>

#include <QAbstractItemModelTester>

#include <gtest/gtest.h>

#include "ui/models/PosterListModel.hpp"

using namespace pellora::ui;

namespace offmain {

std::vector<PosterItem> posters(const QString& ids) {
    std::vector<PosterItem> list;
    for (const QChar c : ids) {
        list.push_back(
            PosterItem({.id = QString(c), .title = QStringLiteral("Title ") + c, .availability = Availability::local}));
    }
    return list;
}

QString idsOf(const KeyedListModel& model) {
    QString ids;
    for (int i = 0; i < model.count(); ++i) ids += model.idAt(i);
    return ids;
}

int role(const QAbstractItemModel& model, const char* name) { return model.roleNames().key(name, -1); }

}  // namespace offmain

// Steps worked out ahead from the rows shown then, on another thread, and brought in later: the
// rows end as asked whether the model changed in between (the steps are then worked out again) or
// not, and every signal fits the rows as they stand.
TEST(KeyedListModelOffMain, ChangesWorkedOutAheadBringTheRowsToTheirList) {
    std::mt19937 random(11);
    PosterListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QString alphabet = QStringLiteral("abcdefghijklmnopqrstuvwxyz0123456789");
    auto shuffled = [&] {
        std::shuffle(alphabet.begin(), alphabet.end(), random);
        return alphabet.left(static_cast<int>(random() % 20));
    };
    for (int round = 0; round < 200; ++round) {
        const QString next = shuffled();
        auto items = offmain::posters(next);
        for (PosterItem& item : items) item.year = round % 3;
        PosterListModel::Prepared prepared;
        std::thread worker([&, base = model.base()]() mutable {
            prepared = PosterListModel::prepare(std::move(items), std::move(base));
        });
        worker.join();
        const bool moved = round % 4 == 0;
        if (moved) model.setItems(offmain::posters(shuffled()));
        model.setPrepared(std::move(prepared));
        ASSERT_EQ(offmain::idsOf(model), next) << round;
        for (int i = 0; i < model.count(); ++i) {
            EXPECT_EQ(model.data(model.index(i), offmain::role(model, "title")).toString(),
                      QStringLiteral("Title ") + next[i]);
            EXPECT_EQ(model.data(model.index(i), offmain::role(model, "year")).toInt(), round % 3);
            EXPECT_EQ(model.items()[static_cast<std::size_t>(i)].id, QString(next[i]));
        }
    }
}
