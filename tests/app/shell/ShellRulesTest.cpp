// The shell's plain rules: the destination table, the navigation stack's steps towards the path,
// the appearance preference, the sidebar's rows and count, the notice's button, and the command
// table with its key matching.
#include <algorithm>

#include <QKeySequence>

#include <gtest/gtest.h>

#include "app/model/Toast.hpp"
#include "app/shell/AppCommands.hpp"
#include "app/shell/Destinations.hpp"
#include "app/shell/SidebarRules.hpp"

using namespace pellora;
using namespace pellora::app;

TEST(Destinations, EachSelectionHasItsScreenAndTheLibraryTwoIdentities) {
    struct Case {
        std::optional<SidebarItem> selection;
        const char* identity;
        std::optional<ui::MediaKind> kind;
    };
    // No selection gives the same screen as home. Only the two library tabs carry a kind.
    const Case cases[] = {
        {std::nullopt, "home", std::nullopt},
        {SidebarItem::home, "home", std::nullopt},
        {SidebarItem::discover, "discover", std::nullopt},
        {SidebarItem::movies, "library.movie", ui::MediaKind::movie},
        {SidebarItem::tv, "library.series", ui::MediaKind::series},
        {SidebarItem::calendar, "calendar", std::nullopt},
        {SidebarItem::activity, "activity", std::nullopt},
        {SidebarItem::search, "search", std::nullopt},
    };
    for (const Case& c : cases) {
        const Destination destination = destinationFor(c.selection);
        EXPECT_EQ(destination.identity, QString::fromUtf8(c.identity));
        EXPECT_EQ(destination.libraryKind, c.kind) << c.identity;
        EXPECT_TRUE(destination.url.toString().startsWith(u"qrc:/Pellora/App/")) << c.identity;
    }
    // Both tabs load the same QML file, so the address can't tell them apart. The destinations
    // must still compare unequal, or going from Movies to TV Shows would look like no change.
    EXPECT_EQ(destinationFor(SidebarItem::movies).url, destinationFor(SidebarItem::tv).url);
    EXPECT_NE(destinationFor(SidebarItem::movies), destinationFor(SidebarItem::tv));
}

TEST(Destinations, EveryScreenHasOneRowWithItsEntryAndEachDestinationItsOwn) {
    QStringList identities;
    for (const ScreenRow& row : screenRows()) {
        const QString identity = QStringView(row.identity).toString();
        // An identity is the key by which a row is looked up, so a duplicate would hide one of its
        // rows.
        EXPECT_FALSE(identities.contains(identity)) << identity.toStdString();
        identities.push_back(identity);
        EXPECT_NE(row.make, nullptr) << identity.toStdString();
        // Compares addresses: the lookup returns the row inside the table itself and not a copy.
        EXPECT_EQ(screenRow(identity), &row);
    }
    // Checks the table from the sidebar's side: one row for each item, and a row for the identity
    // its destination carries. A new item without a row fails here.
    for (const SidebarItem item : kAllSidebarItems) {
        const auto rows = std::count_if(screenRows().begin(), screenRows().end(),
                                        [item](const ScreenRow& row) { return row.sidebar == item; });
        EXPECT_EQ(rows, 1) << rawValue(item).toStdString();
        EXPECT_NE(screenRow(destinationFor(item).identity), nullptr) << rawValue(item).toStdString();
    }
    for (const QUrl& url : {titlePageUrl(), paletteUrl(), addTitleSheetUrl(), personSheetUrl()})
        EXPECT_TRUE(url.toString().startsWith(u"qrc:/Pellora/App/")) << url.toString().toStdString();
    // An unknown identity gives null, which callers have to check before using the row.
    EXPECT_EQ(screenRow(u"nothing"), nullptr);
}

TEST(Destinations, TheStackPushesAppendsPopsRemovalsAndRebuildsReplacements) {
    struct Case {
        QStringList shown;
        QStringList path;
        StackTransition expected;
    };
    // The expected values are the pages to pop, the pages to push and whether to rebuild. If the
    // shown pages begin the path, the rest is pushed; if the path begins the shown pages, the
    // surplus is popped, so "a", "b", "c" towards "a" pops 2. Anything else rebuilds with the
    // whole path: "a", "b" towards "a", "c" pushes both again, though "a" is common to them.
    const Case cases[] = {
        {{}, {}, {0, {}, false}},
        {{}, {"a"}, {0, {"a"}, false}},
        {{"a"}, {"a", "b", "c"}, {0, {"b", "c"}, false}},
        {{"a", "a"}, {"a", "a", "a"}, {0, {"a"}, false}},  // the same id twice is two pages
        {{"a", "b", "c"}, {"a"}, {2, {}, false}},
        {{"a", "b"}, {}, {2, {}, false}},
        {{"a", "b"}, {"a", "c"}, {0, {"a", "c"}, true}},
        {{"a"}, {"b", "a"}, {0, {"b", "a"}, true}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(stackTransition(c.shown, c.path), c.expected)
            << c.shown.join(',').toStdString() << " → " << c.path.join(',').toStdString();
    }
}

TEST(Menus, TitlesAreReadWithoutTheirAltMarker) {
    // A single marker is dropped, a doubled one reads as one real ampersand, and one at the very
    // end marks no letter and stays.
    const std::pair<const char*, const char*> cases[] = {
        {"&File", "File"},  {"E&dit", "Edit"},          {"Save && Quit", "Save & Quit"},
        {"Plain", "Plain"}, {"Trailing&", "Trailing&"}, {"", ""},
    };
    for (const auto& [title, read] : cases)
        EXPECT_EQ(AppCommands::withoutMnemonic(QString::fromUtf8(title)), QString::fromUtf8(read)) << title;
}

TEST(Sidebar, RowsComeInThreeGroupsWithTheirSymbols) {
    QStringList seen;
    for (const SidebarRow& row : sidebarRows())
        seen << QStringLiteral("%1:%2:%3:%4").arg(rawValue(row.item)).arg(row.group).arg(row.section, row.symbol);
    EXPECT_EQ(seen,
              (QStringList{"home:0::house", "discover:0::sparkles", "movies:1:Library:film", "tv:1:Library:tv",
                           "calendar:2::calendar", "activity:2::arrow.down.circle", "search:2::magnifyingglass"}));
}

TEST(Sidebar, TheFirstRowOfEachLaterGroupOpensIt) {
    QList<int> opening;
    // Runs from one before the first row to one past the last, so out-of-range indexes are asked
    // too and must answer false. The groups hold two, two and three rows, so the later ones open
    // at 2 and 4; row 0 opens the first group and doesn't count.
    for (int index = -1; index <= static_cast<int>(sidebarRows().size()); ++index)
        if (sidebarOpensGroup(index)) opening << index;
    EXPECT_EQ(opening, (QList<int>{2, 4}));
}

TEST(Sidebar, UpAndDownMoveOneRowAndStopAtTheEnds) {
    // An empty or unknown id stands outside the list: a step down enters at the first row and a
    // step up at the last. At either end the id comes back unchanged, with no wrapping round.
    const struct {
        QString from;
        int step;
        QString to;
    } cases[] = {
        {"home", 1, "discover"}, {"discover", 1, "movies"}, {"tv", 1, "calendar"}, {"movies", -1, "discover"},
        {"home", -1, "home"},    {"search", 1, "search"},   {"", 1, "home"},       {"", -1, "search"},
        {"nonsense", 1, "home"},
    };
    const SidebarRules rules;
    for (const auto& c : cases) EXPECT_EQ(rules.neighbour(c.from, c.step), c.to) << c.from.toStdString() << c.step;
}

TEST(Sidebar, TheActivityCountShowsFromOneWithItsSpokenName) {
    // Zero and negative counts give an empty text, and the spoken name is empty for zero as well,
    // so no badge is read aloud when none is seen.
    EXPECT_EQ(activityCountText(0), QString());
    EXPECT_EQ(activityCountText(-3), QString());
    EXPECT_EQ(activityCountAccessibleName(0), QString());
    EXPECT_EQ(activityCountText(1), QStringLiteral("1"));
    EXPECT_EQ(activityCountText(12), QStringLiteral("12"));
    EXPECT_EQ(activityCountAccessibleName(12), QStringLiteral("12 active downloads"));
}

TEST(Toasts, TheButtonNeedsBothItsTitleAndItsAction) {
    Toast toast;
    EXPECT_FALSE(toastShowsButton(toast));
    toast.actionTitle = QStringLiteral("Undo");
    EXPECT_FALSE(toastShowsButton(toast));
    // Takes the title away again, so that the action is tried alone just as the title was.
    toast.actionTitle.reset();
    toast.action = [] {};
    EXPECT_FALSE(toastShowsButton(toast));
    toast.actionTitle = QStringLiteral("Undo");
    EXPECT_TRUE(toastShowsButton(toast));
}

TEST(Commands, TheTableHoldsTheMenusWithLinuxKeys) {
    QStringList rows;
    // Each command becomes one line of menu, title and keys, and the whole list is compared, so
    // the order is fixed too. Ctrl+1 to Ctrl+7 follow the order of the sidebar's rows.
    for (const AppCommand& command : appCommandTable())
        rows << command.menu + u' ' + command.title + u' ' + shortcutLabel(command.shortcut);
    EXPECT_EQ(rows, (QStringList{
                        "File Add to Library… Ctrl+N",
                        "File Settings… Ctrl+,",
                        "File Quit Ctrl+Q",
                        "Edit Command Palette… Ctrl+K",
                        "View Toggle Sidebar Ctrl+Alt+S",
                        "View Home Ctrl+1",
                        "View Discover Ctrl+2",
                        "View Movies Ctrl+3",
                        "View TV Shows Ctrl+4",
                        "View Calendar Ctrl+5",
                        "View Activity Ctrl+6",
                        "View Search Ctrl+7",
                        "Window Component Gallery Ctrl+Alt+G",
                    }));
}

TEST(Commands, KeysMatchExactlyTheirModifiers) {
    // An assertion and not an expectation, because the next line reads through the pointer.
    ASSERT_NE(commandForKey(Qt::Key_K, Qt::ControlModifier), nullptr);
    EXPECT_EQ(commandForKey(Qt::Key_K, Qt::ControlModifier)->id, QStringLiteral("commandPalette"));
    // The keypad modifier only says where the digit was typed, so it is left out of the match.
    EXPECT_EQ(commandForKey(Qt::Key_3, Qt::ControlModifier | Qt::KeypadModifier)->id, QStringLiteral("tab.movies"));
    EXPECT_EQ(commandForKey(Qt::Key_S, Qt::ControlModifier | Qt::AltModifier)->id, QStringLiteral("toggleSidebar"));
    // Too few modifiers match nothing, and neither do too many: Ctrl+Shift+K is not Ctrl+K, and
    // Ctrl+S lacks the Alt of the sidebar's keys. Ctrl+8 is free, since the tabs end at 7.
    EXPECT_EQ(commandForKey(Qt::Key_K, Qt::NoModifier), nullptr);
    EXPECT_EQ(commandForKey(Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier), nullptr);
    EXPECT_EQ(commandForKey(Qt::Key_S, Qt::ControlModifier), nullptr);
    EXPECT_EQ(commandForKey(Qt::Key_8, Qt::ControlModifier), nullptr);
}
