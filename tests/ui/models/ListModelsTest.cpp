/*
 * Drives the list models by handing them whole lists and checking both the rows that result and
 * the signals sent on the way. Each keyed-list test sets a first list, attaches a Signals counter,
 * sets a second list and compares the counts, so the counter must be made after the baseline or it
 * would count the filling too. Rows are matched by id, which is why the helpers turn a short
 * string into a list of one-letter ids and back. The later tests read derived values through role
 * names, run menu actions, and check that a shelf passes its items on to the same kind of diffing
 * model.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <thread>
#include <utility>

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "ui/models/EpisodeListModel.hpp"
#include "ui/models/PosterListModel.hpp"
#include "ui/models/ShelfViewModel.hpp"

using namespace pellora::ui;

namespace {

// The fraction also picks the availability: a poster with one is downloading, one without is
// local. Tests that compare only fractions must therefore keep the availability equal on both
// sides themselves.
PosterItem poster(const QString& id, std::optional<double> fraction = std::nullopt) {
    return PosterItem({.id = id,
                       .title = QStringLiteral("Title ") + id,
                       .availability = fraction ? Availability::downloading : Availability::local,
                       .downloadFraction = fraction});
}

// Each character becomes one id, so "abca" gives two posters with the id "a", and an empty string
// gives an empty list.
std::vector<PosterItem> posters(const QString& ids) {
    std::vector<PosterItem> list;
    for (const QChar c : ids) list.push_back(poster(QString(c)));
    return list;
}

// Joins the ids without a separator, so the result can be compared with the input string only
// while each id is one character long.
QString idsOf(const KeyedListModel& model) {
    QString ids;
    for (int i = 0; i < model.count(); ++i) ids += model.idAt(i);
    return ids;
}

// Counts what the model tells its views.
struct Signals {
    explicit Signals(QAbstractItemModel& model)
        : resets(&model, &QAbstractItemModel::modelReset),
          inserts(&model, &QAbstractItemModel::rowsInserted),
          removes(&model, &QAbstractItemModel::rowsRemoved),
          moves(&model, &QAbstractItemModel::rowsMoved),
          changes(&model, &QAbstractItemModel::dataChanged) {}
    // Counts signals, not rows: removing three neighbouring rows in one step adds one. dataChanged
    // is left out because it does not alter which rows exist or their order.
    qsizetype structural() const { return resets.count() + inserts.count() + removes.count() + moves.count(); }
    QSignalSpy resets, inserts, removes, moves, changes;
};

// Looks the role up backwards, from name to number. An unknown name gives -1, which is no role a
// model would normally answer to, so a misspelt name shows up as an invalid value.
int role(const QAbstractItemModel& model, const char* name) { return model.roleNames().key(name, -1); }

}  // namespace

TEST(KeyedListModel, AnEqualListEmitsNothing) {
    PosterListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setItems(posters(QStringLiteral("abcde")));
    Signals seen(model);
    model.setItems(posters(QStringLiteral("abcde")));
    EXPECT_EQ(seen.structural(), 0);
    EXPECT_EQ(seen.changes.count(), 0);
}

// The fewest single-row moves restore the order: one for a row taken to the other end.
TEST(KeyedListModel, ChangesInPlaceWithTheFewestMoves) {
    // Inserts and removes count runs of neighbouring rows, moves count single rows. In "abcdef" to
    // "fxbcay", d and e leave as one run, x and y arrive as two, and of the kept a, b, c, f only b
    // and c can stay put, which leaves two moves. Reversing five rows lets just one stay, hence
    // four moves.
    struct Case {
        const char* from;
        const char* to;
        int inserts, removes, moves;
    };
    const Case cases[] = {
        {"abcde", "eabcd", 0, 0, 1},  {"abcde", "bcdea", 0, 0, 1}, {"abcde", "edcba", 0, 0, 4},
        {"abcde", "abxcde", 1, 0, 0}, {"abcde", "ace", 0, 2, 0},   {"abcde", "xyabe", 1, 1, 0},
        {"abc", "", 0, 1, 0},         {"", "abc", 1, 0, 0},        {"abcdef", "fxbcay", 2, 1, 2},
    };
    for (const Case& c : cases) {
        PosterListModel model;
        // In Fatal mode the tester aborts the run as soon as the model's signals and its rows
        // disagree, so a wrong index in an insert, remove or move is caught at that step and not
        // only in the final order.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        model.setItems(posters(QString::fromUtf8(c.from)));
        Signals seen(model);
        model.setItems(posters(QString::fromUtf8(c.to)));
        EXPECT_EQ(idsOf(model), QString::fromUtf8(c.to)) << c.from << " -> " << c.to;
        // Without this a model that reset on each change would still end with the right rows, but
        // views would lose their selection and scroll position.
        EXPECT_EQ(seen.resets.count(), 0);
        EXPECT_EQ(seen.inserts.count(), c.inserts) << c.from << " -> " << c.to;
        EXPECT_EQ(seen.removes.count(), c.removes) << c.from << " -> " << c.to;
        EXPECT_EQ(seen.moves.count(), c.moves) << c.from << " -> " << c.to;
    }
}

// A new sort or filter over a large list would take a pass over the list per move or removal.
TEST(KeyedListModel, AChangeOfManyStepsIsOneReset) {
    std::vector<PosterItem> many;
    for (int i = 0; i < 20'000; ++i) many.push_back(poster(QString::number(i)));
    PosterListModel model;
    model.setItems(many);
    Signals seen(model);
    // Reversing 20,000 rows step by step would take 19,999 single-row moves, since only one row
    // can keep its place.
    std::vector<PosterItem> reversed(many.rbegin(), many.rend());
    model.setItems(reversed);
    EXPECT_EQ(seen.resets.count(), 1);
    EXPECT_EQ(seen.moves.count(), 0);
    EXPECT_EQ(model.idAt(0), QString("19999"));
    std::vector<PosterItem> everyOther;
    // Keeps 19999, 19997 and so on. The 10,000 dropped rows have no neighbours among themselves,
    // so they would be 10,000 separate removals.
    for (std::size_t i = 0; i < reversed.size(); i += 2) everyOther.push_back(reversed[i]);
    model.setItems(everyOther);
    // The spies are never cleared, so the counts add up: two here means one reset for the reversal
    // and one for the thinning.
    EXPECT_EQ(seen.resets.count(), 2);
    EXPECT_EQ(seen.removes.count(), 0);
    EXPECT_EQ(model.count(), 10'000);
    EXPECT_EQ(model.idAt(1), QString("19997"));
    // A few steps stay steps.
    std::vector<PosterItem> fewer(everyOther.begin() + 3, everyOther.end());
    // The three dropped rows sit together at the front and go as one removal, so the reset count
    // stays at two. What decides is the number of steps, not the length of the list.
    model.setItems(fewer);
    EXPECT_EQ(seen.resets.count(), 2);
    EXPECT_EQ(seen.removes.count(), 1);
}

TEST(KeyedListModel, RandomEditsKeepTheModelConsistent) {
    // The fixed seed makes the generator give the same numbers on each run, so a failing round can
    // be repeated with the same standard library.
    std::mt19937 random(7);
    PosterListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QString alphabet = QStringLiteral("abcdefghijklmnopqrstuvwxyz0123456789");
    for (int round = 0; round < 200; ++round) {
        std::shuffle(alphabet.begin(), alphabet.end(), random);
        // Takes 0 to 19 characters from the front of a shuffled alphabet. No character occurs
        // twice, which matters because the model drops repeated ids and the comparison below would
        // then fail. Length 0 covers going to and from an empty list.
        const QString next = alphabet.left(static_cast<int>(random() % 20));
        model.setItems(posters(next));
        // Stops the test on a mismatch, because the loop below uses the model's row numbers to
        // index into the expected string.
        ASSERT_EQ(idsOf(model), next);
        for (int i = 0; i < model.count(); ++i) {
            // The title is derived from the id, so this finds rows that have the right id but
            // still hold another row's content.
            EXPECT_EQ(model.data(model.index(i), role(model, "title")).toString(), QStringLiteral("Title ") + next[i]);
        }
    }
}

// Neighbouring rows whose same roles changed are one signal; other roles, or a row between, part them.
TEST(KeyedListModel, NeighbouringRowsWithTheSameChangeAreOneSignal) {
    struct Case {
        const char* name;
        std::vector<int> changed;  // rows whose fraction moves
        std::vector<int> titled;   // rows whose title changes as well
        // First and last row of each expected signal, both included.
        std::vector<std::pair<int, int>> spans;
    };
    // In the last case row 2 changes its title as well as its fraction. Its set of roles differs
    // from those of rows 1 and 3, so one run of three rows becomes three signals.
    const Case cases[] = {
        {"one row", {2}, {}, {{2, 2}}},
        {"a run", {1, 2, 3}, {}, {{1, 3}}},
        {"a gap", {0, 1, 3, 4}, {}, {{0, 1}, {3, 4}}},
        {"other roles in the middle", {1, 2, 3}, {2}, {{1, 1}, {2, 2}, {3, 3}}},
    };
    for (const Case& c : cases) {
        PosterListModel model;
        std::vector<PosterItem> list;
        for (int i = 0; i < 5; ++i) list.push_back(poster(QString::number(i), 0.1));
        model.setItems(list);
        Signals seen(model);
        // Edits the test's own list and leaves the ids alone, so setItems finds the same rows in
        // the same order and only their fields differ.
        for (const int row : c.changed) list[static_cast<std::size_t>(row)].downloadFraction = 0.5;
        for (const int row : c.titled) list[static_cast<std::size_t>(row)].title = QStringLiteral("Renamed");
        model.setItems(list);
        EXPECT_EQ(seen.structural(), 0) << c.name;
        // The exact count must hold before the loop below indexes into the recorded signals.
        ASSERT_EQ(seen.changes.count(), static_cast<qsizetype>(c.spans.size())) << c.name;
        for (std::size_t i = 0; i < c.spans.size(); ++i) {
            // dataChanged carries the first index, the last index and the list of roles, in that
            // order.
            const auto arguments = seen.changes[static_cast<qsizetype>(i)];
            EXPECT_EQ(arguments[0].toModelIndex().row(), c.spans[i].first) << c.name;
            EXPECT_EQ(arguments[1].toModelIndex().row(), c.spans[i].second) << c.name;
        }
        for (int i = 0; i < 5; ++i) {
            // Checks that rows outside the changed set kept 0.1, so merging signals did not spread
            // the new value.
            EXPECT_DOUBLE_EQ(model.data(model.index(i), role(model, "downloadFraction")).toDouble(),
                             std::find(c.changed.begin(), c.changed.end(), i) != c.changed.end() ? 0.5 : 0.1);
        }
    }
}

TEST(KeyedListModel, LaterRowsWithAnIdAlreadySeenAreDropped) {
    PosterListModel model;
    auto list = posters(QStringLiteral("abca"));
    // The repeated "a" gets a different title so that the test can tell which of the two was kept:
    // the lookup must still find "Title a", from row 0.
    list[3].title = QStringLiteral("second a");
    model.setItems(list);
    EXPECT_EQ(idsOf(model), QStringLiteral("abc"));
    EXPECT_EQ(model.items().size(), 3U);
    EXPECT_EQ(model.item(QStringLiteral("a"))->title, QStringLiteral("Title a"));
}

// A new download fraction redraws only the fields that show it; NaN is always news, -0.0 is 0.
TEST(KeyedListModel, ReportsOnlyTheRolesThatChanged) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        std::optional<double> before, after;
        bool changed;
    };
    // Zero and minus zero compare equal, so they give no signal. NaN is unequal even to itself, so
    // setting it again does. Gaining or losing the value counts as a change in both directions.
    const Case cases[] = {{0.25, 0.5, true}, {0.25, 0.25, false},       {0.0, -0.0, false},
                          {nan, nan, true},  {std::nullopt, 0.1, true}, {0.1, std::nullopt, true}};
    for (const Case& c : cases) {
        PosterListModel model;
        auto list = posters(QStringLiteral("ab"));
        // Set before the first setItems, so the availability is the same in both lists and the
        // fraction is the only difference.
        list[1].availability = Availability::downloading;
        list[1].downloadFraction = c.before;
        model.setItems(list);
        Signals seen(model);
        list[1].downloadFraction = c.after;
        model.setItems(list);
        EXPECT_EQ(seen.structural(), 0);
        ASSERT_EQ(seen.changes.count(), c.changed ? 1 : 0);
        if (!c.changed) continue;
        const auto arguments = seen.changes.takeFirst();
        EXPECT_EQ(arguments[0].toModelIndex().row(), 1);
        // Compares the whole role list, so an additional role reported without need fails as well
        // as a missing one.
        EXPECT_EQ(arguments[2].value<QList<int>>(), QList<int>{role(model, "downloadFraction")});
    }
}

TEST(PosterListModel, RolesCarryTheCardsDerivedValues) {
    PosterListModel model;
    auto item = PosterItem({.id = QStringLiteral("x"),
                            .title = QStringLiteral("Heat"),
                            .subtitle = QString(),
                            .poster = Artwork::remote(QUrl(QStringLiteral("https://img.test/p.jpg")),
                                                      {.hue = 0.3, .symbol = QStringLiteral("film"), .variant = 2}),
                            .watch = WatchState::inProgress(0.01),
                            .availability = Availability::queued,
                            .quality = Quality::uhdHDR});
    model.setItems({item});
    const QModelIndex at = model.index(0);
    // A null subtitle comes out as a single space, not as an empty string.
    EXPECT_EQ(model.data(at, role(model, "subtitleLine")).toString(), QStringLiteral(" "));
    EXPECT_EQ(model.data(at, role(model, "badge")).toString(), QStringLiteral("queued"));
    // The bar does not show the raw progress: 0.01 watched is drawn as 0.04.
    EXPECT_DOUBLE_EQ(model.data(at, role(model, "watchBarFill")).toDouble(), 0.04);
    EXPECT_EQ(model.data(at, role(model, "watchKind")).toString(), QStringLiteral("inProgress"));
    // No fraction was given, so the role holds an invalid value. A view can tell this from a
    // download at 0.
    EXPECT_FALSE(model.data(at, role(model, "downloadFraction")).isValid());
    const auto art = model.data(at, role(model, "poster")).value<ArtworkValue>();
    EXPECT_EQ(art.url, QUrl(QStringLiteral("https://img.test/p.jpg")));
    EXPECT_EQ(art.symbol, QStringLiteral("film"));
    // No backdrop given: the poster stands in.
    EXPECT_EQ(model.data(at, role(model, "backdrop")).value<ArtworkValue>(), art);
    EXPECT_EQ(model.data(at, role(model, "quality")).toMap().value(QStringLiteral("text")).toString(),
              QStringLiteral("4K HDR"));
}

TEST(PosterListModel, MenusAreBuiltFromTheOwnersActionsEachTime) {
    PosterListModel model;
    model.setItems(posters(QStringLiteral("ab")));
    EXPECT_FALSE(model.hasActions());
    EXPECT_TRUE(model.actionsFor(QStringLiteral("a")).isEmpty());

    QStringList ran;
    int built = 0;
    // The provider captures the local list and counter by reference, while each action keeps its
    // own copy of the id and so does not rely on the item reference once the provider has
    // returned.
    model.setActions([&](const PosterItem& item) {
        ++built;
        return std::vector<PosterAction>{
            {QStringLiteral("play"), QStringLiteral("Play"), QStringLiteral("play.fill"), false,
             [&ran, id = item.id] { ran << QStringLiteral("play ") + id; }},
            {QStringLiteral("remove"), QStringLiteral("Remove"), QStringLiteral("trash"), true,
             [&ran, id = item.id] { ran << QStringLiteral("remove ") + id; }},
        };
    });
    EXPECT_TRUE(model.hasActions());
    const QVariantList menu = model.actionsFor(QStringLiteral("b"));
    ASSERT_EQ(menu.size(), 2);
    EXPECT_EQ(menu[1].toMap().value(QStringLiteral("title")).toString(), QStringLiteral("Remove"));
    EXPECT_TRUE(menu[1].toMap().value(QStringLiteral("isDestructive")).toBool());
    model.trigger(QStringLiteral("b"), QStringLiteral("remove"));
    // The item exists, so its menu is built, but no action has this id and nothing runs.
    model.trigger(QStringLiteral("b"), QStringLiteral("nothing"));
    model.trigger(QStringLiteral("gone"), QStringLiteral("play"));
    EXPECT_EQ(ran, QStringList{QStringLiteral("remove b")});
    // One build for actionsFor and one for each of the two triggers on "b". The id "gone" matches
    // no item, so the provider is not called for it.
    EXPECT_EQ(built, 3);
}

TEST(EpisodeListModel, RowsCarryTheRowsTextsAndChoices) {
    EpisodeListModel model;
    EpisodeModel watched{.id = QStringLiteral("t-s1e1"),
                         .season = 1,
                         .number = 1,
                         .title = QStringLiteral("Pilot"),
                         .runtimeMinutes = 48,
                         .watch = WatchState::watched(),
                         .availability = Availability::local,
                         .quality = Quality::p1080};
    // The later episodes are copies, so runtime, title and quality stay equal and the differing
    // results below come from the fields set here.
    EpisodeModel downloading = watched;
    downloading.id = QStringLiteral("t-s1e2");
    downloading.number = 2;
    downloading.watch = WatchState::unwatched();
    downloading.availability = Availability::downloading;
    EpisodeModel unaired = downloading;
    unaired.id = QStringLiteral("t-s1e3");
    unaired.number = 3;
    unaired.availability = Availability::unaired;
    model.setEpisodes({watched, downloading, unaired});
    auto value = [&](int row, const char* name) { return model.data(model.index(row), role(model, name)); };
    EXPECT_EQ(value(0, "titleLine").toString(), QStringLiteral("1. Pilot"));
    EXPECT_TRUE(value(0, "showsQualityBadge").toBool());
    EXPECT_EQ(value(0, "toggleWatchedTitle").toString(), QStringLiteral("Mark as Unwatched"));
    EXPECT_EQ(value(0, "accessibleValue").toString(), QStringLiteral("48m, Watched, 1080p"));
    // The quality is still 1080p, as in row 0, so having a quality is not enough to show the
    // badge.
    EXPECT_FALSE(value(1, "showsQualityBadge").toBool());
    EXPECT_EQ(value(1, "toggleWatchedTitle").toString(), QStringLiteral("Mark as Watched"));
    // An episode that is still downloading can be played; one that is unaired cannot.
    EXPECT_TRUE(value(1, "playable").toBool());
    EXPECT_FALSE(value(2, "playable").toBool());
}

TEST(ShelfViewModel, NotifiesOnlyTheFieldsThatChanged) {
    ShelfViewModel shelf;
    ShelfModel model{
        .id = QStringLiteral("s"), .title = QStringLiteral("Continue"), .items = posters(QStringLiteral("ab"))};
    // Sets the baseline before the spies attach, so the first filling is not counted.
    shelf.setShelf(model);
    QSignalSpy title(&shelf, &ShelfViewModel::titleChanged);
    QSignalSpy subtitle(&shelf, &ShelfViewModel::subtitleChanged);
    QSignalSpy wide(&shelf, &ShelfViewModel::wideChanged);
    Signals items(*shelf.items());
    // The same shelf again must be silent. The next call changes only the subtitle, so one
    // subtitle signal is all the two calls may send.
    shelf.setShelf(model);
    model.subtitle = QStringLiteral("For tonight");
    shelf.setShelf(model);
    EXPECT_EQ(title.count(), 0);
    EXPECT_EQ(wide.count(), 0);
    EXPECT_EQ(subtitle.count(), 1);
    EXPECT_EQ(shelf.subtitle().toString(), QStringLiteral("For tonight"));
    // The posters were handed over twice more, but they were equal, so the inner list model
    // reports neither moved rows nor changed data.
    EXPECT_EQ(items.structural() + items.changes.count(), 0);
}
