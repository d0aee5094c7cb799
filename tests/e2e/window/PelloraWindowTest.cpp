// Pellora as a person meets it, in the real program under its own X server: the first launch in demo
// mode from empty folders (the welcome guide and its readiness), every destination, the palette's
// background, the calendar's arrows after a sidebar click, the library grid by keyboard, screen
// changes while real artwork served on loopback loads, a play of the demo series to a drawn video
// frame, the resume point, activity, search (Return plays the film), the palette, the settings and
// the folder chooser, the calendar after a title page, quitting and a second launch; Activity's bars
// and headings on sample data; and a first launch with no demo, fixtures or network; no run logs a
// QML warning. Only key chords and clicks reach the program; what it shows is read from its
// accessibility tree and its performance log, with a picture of the screen at every step
// (tests/e2e-window/ in the build tree).
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <tuple>
#include <utility>

#include <QBuffer>
#include <QDate>
#include <QLinearGradient>
#include <QLocale>
#include <QPainter>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include "e2e/window/WindowDriver.hpp"
#include "support/MediaFixtures.hpp"
#include "support/ScriptedHttpServer.hpp"

namespace pellora::test::window {
namespace {

namespace fs = std::filesystem;

const QString kProgram = QStringLiteral(PELLORA_PROGRAM);
const QString kSeries = QStringLiteral("Pellora Test Pattern");
const QString kFilm = QStringLiteral("Pellora Demo Reel");
const QString kPlaceholder = QStringLiteral("This screen isn't available yet.");

// Demo mode with fixture metadata; short clips keep the swarm's first start quick.
const QStringList kDemoArguments{QStringLiteral("-demoSwarm"),          QStringLiteral("true"),
                                 QStringLiteral("-tmdbFixtures"),       QStringLiteral("true"),
                                 QStringLiteral("-demoEpisodeSeconds"), QStringLiteral("12")};

// The image service on loopback: every ".jpg" address is a real JPEG poster, so the catalogue's
// artwork loads, decodes and draws as it does from the real service.
class ArtworkServer {
public:
    ArtworkServer()
        : m_poster(poster()), m_server([this](const std::string& head) {
              if (!ScriptedHttpServer::pathOf(head).ends_with(".jpg")) return ScriptedHttpServer::response(404, "", "");
              ++m_served;
              return ScriptedHttpServer::response(200, "Content-Type: image/jpeg\r\n", m_poster);
          }) {}

    QString baseURL() const { return QString::fromStdString(m_server.origin() + "/t/p/"); }
    int served() const { return m_served.load(); }

private:
    static std::string poster() {
        QImage image(500, 750, QImage::Format_RGB32);
        QPainter painter(&image);
        QLinearGradient gradient(0, 0, 500, 750);
        gradient.setColorAt(0, QColor(230, 120, 40));
        gradient.setColorAt(1, QColor(30, 60, 160));
        painter.fillRect(image.rect(), gradient);
        painter.end();
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPEG", 85);
        return bytes.toStdString();
    }

    std::string m_poster;
    std::atomic<int> m_served{0};
    ScriptedHttpServer m_server;
};

fs::path picturesFolder(const char* run) {
    const char* root = std::getenv("PELLORA_E2E_PICTURES");
    return fs::path(root && *root ? root : "e2e-window") / run;
}

bool named(const AccessibleNode& node, const QString& name) { return node.name == name; }

// A normal session logs no warning of the QML engine (a script error, a binding loop, a failed
// assignment): each is a fault of a view, seen here at the step that caused it.
void expectNoQmlWarnings(Journey& journey) {
    const QStringList warnings = journey.takeQmlWarnings();
    EXPECT_TRUE(warnings.isEmpty()) << "the QML engine warned:\n" << warnings.join(u'\n').toStdString();
}

bool sidebarRow(const AccessibleNode& node, const QString& name) {
    return node.role == u"list item" && node.name == name;
}

// The month grid shows the month `monthsAhead` from this one: its day cells, named by their dates,
// include the 15th of that month.
bool showsMonth(const AccessibleNode& node, int monthsAhead) {
    const QDate month = QDate::currentDate().addMonths(monthsAhead);
    const QString middle = QLocale(QLocale::English, QLocale::UnitedStates)
                               .toString(QDate(month.year(), month.month(), 15), QStringLiteral("MMMM d, yyyy"));
    return node.role == u"push button" && node.name.contains(middle);
}

// The width of an activity row's bar fill: the fill starts at the left end of the track, 114 points
// into the row (timeline, card padding, artwork and spacing), and is drawn in the dark look's accent.
int barFill(const QImage& screen, const QRect& row) {
    const auto accent = [](QRgb pixel) {
        return qAbs(qRed(pixel) - 0x40) < 40 && qAbs(qGreen(pixel) - 0x9c) < 40 && qAbs(qBlue(pixel) - 0xff) < 40;
    };
    const int start = row.left() + 116;
    int widest = 0;
    for (int y = row.top(); y <= row.bottom() && y < screen.height(); ++y) {
        if (start >= screen.width() || !accent(screen.pixel(start, y))) continue;
        int x = start;
        while (x < row.right() && x < screen.width() && accent(screen.pixel(x, y))) ++x;
        widest = std::max(widest, x - start + 2);
    }
    return widest;
}

// The destinations Ctrl+1 … Ctrl+7 reach, with the raw value the log names and a text each shows
// once drawn, in demo mode and with nothing set up.
struct DestinationCase {
    int digit;
    const char* raw;
    QString demoText;
    QString emptyText;
};
const std::vector<DestinationCase>& destinations() {
    static const std::vector<DestinationCase> cases{
        {2, "discover", QStringLiteral("Trending"), QStringLiteral("Discover the catalogue")},
        {3, "movies", kFilm, QStringLiteral("No movies yet")},
        {4, "tv", kSeries, QStringLiteral("No shows yet")},
        {5, "calendar", QStringLiteral("Month"), QStringLiteral("Nothing scheduled yet")},
        {6, "activity", QStringLiteral("Activity"), QStringLiteral("Nothing happening yet")},
        {7, "search", QStringLiteral("Search"), QStringLiteral("Find your next favorite")},
    };
    return cases;
}

// One demo run shared by the steps, which build on each other in order, with its artwork served on
// loopback.
class DemoJourney : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        artwork = std::make_unique<ArtworkServer>();
        journey = std::make_unique<Journey>(picturesFolder("demo"));
    }
    static void TearDownTestSuite() {
        journey.reset();
        artwork.reset();
    }
    static QStringList arguments() {
        return kDemoArguments + QStringList{QStringLiteral("-tmdbImageBaseURL"), artwork->baseURL()};
    }

    void SetUp() override {
        if (!journey->unavailable().isEmpty()) GTEST_SKIP() << journey->unavailable().toStdString();
    }
    void TearDown() override {
        if (journey->unavailable().isEmpty()) expectNoQmlWarnings(*journey);
    }

    static Journey& j() { return *journey; }
    static void ensureRunning() {
        if (j().run() && j().run()->isRunning()) return;
        ASSERT_TRUE(j().launch(kProgram, arguments())) << "the program did not join the accessibility bus";
    }
    // Sends a destination's chord and waits for it to be drawn, with no loading placeholder left.
    static void reach(int digit, const char* raw, const QString& text, const char* picture) {
        const auto sent = Clock::now();
        j().input().chord(QStringLiteral("ctrl+%1").arg(digit));
        EXPECT_TRUE(j().run()->waitForPerf(std::string("tab->") + raw, sent, 10s)) << raw;
        const auto shown = j().waitForText(text, 30s);
        EXPECT_TRUE(shown) << raw << " never showed \"" << text.toStdString() << "\":\n" << j().describe();
        EXPECT_TRUE(j().waitForNone([](const AccessibleNode& node) { return node.name == u"Loading"; }, 30s))
            << raw << " kept a loading placeholder:\n"
            << j().describe();
        j().picture(QString::fromLatin1(picture));
    }

    static inline std::unique_ptr<Journey> journey;
    static inline std::unique_ptr<ArtworkServer> artwork;
};

TEST_F(DemoJourney, Step1_TheFirstLaunchOpensTheWelcomeGuideWithItsReadiness) {
    ensureRunning();
    EXPECT_TRUE(j().run()->waitForPerf("window.firstFrame", j().run()->started(), 30s));
    const auto heading = j().waitForName(QStringLiteral("Welcome to Pellora"), 90s);
    j().picture(QStringLiteral("welcome"));
    ASSERT_TRUE(heading) << j().describe();
    EXPECT_TRUE(j().waitForName(QStringLiteral("Engine, Ready; Indexers, Ready; Metadata, Ready"), 30s))
        << j().describe();
    const auto start = j().waitForName(QStringLiteral("Get Started"), 5s);
    ASSERT_TRUE(start) << j().describe();
    j().click(*start);
    EXPECT_TRUE(j().waitForNone([](const AccessibleNode& node) { return named(node, "Welcome to Pellora"); }, 10s))
        << j().describe();
    j().picture(QStringLiteral("welcome-closed"));
}

TEST_F(DemoJourney, Step2_HomeShowsTheDemoTitlesAndEveryDestinationIsReached) {
    ensureRunning();
    EXPECT_TRUE(j().waitForName(kSeries, 30s)) << j().describe();
    EXPECT_TRUE(j().waitForName(kFilm, 5s)) << j().describe();
    j().picture(QStringLiteral("home"));
    for (const auto& destination : destinations()) {
        SCOPED_TRACE(destination.raw);
        reach(destination.digit, destination.raw, destination.demoText, destination.raw);
        if (j().waitForName(kPlaceholder, 0s)) ADD_FAILURE() << destination.raw << " is a placeholder";
    }
    reach(1, "home", kSeries, "home-again");
}

TEST_F(DemoJourney, Step2b_AClickOnThePalettesBackgroundSelectsNothingBeneath) {
    ensureRunning();
    j().pointAtMainWindow();
    const auto movies = j().waitForNode([](const AccessibleNode& node) { return sidebarRow(node, "Movies"); }, 10s);
    ASSERT_TRUE(movies) << j().describe();
    j().input().chord(QStringLiteral("ctrl+k"));
    ASSERT_TRUE(j().waitForName(QStringLiteral("Command palette"), 10s)) << j().describe();
    const auto sent = Clock::now();
    j().click(*movies);
    EXPECT_TRUE(j().waitForNone([](const AccessibleNode& node) { return named(node, "Command palette"); }, 5s))
        << "a click on the dimmed background did not close the palette";
    EXPECT_FALSE(j().run()->waitForPerf("tab->movies", sent, 2s)) << "the sidebar row beneath was chosen too";
    j().picture(QStringLiteral("palette-background-click"));
}

TEST_F(DemoJourney, Step2c_RightMovesTheCalendarsPeriodAfterASidebarClick) {
    ensureRunning();
    j().pointAtMainWindow();
    const auto calendar = j().waitForNode([](const AccessibleNode& node) { return sidebarRow(node, "Calendar"); }, 10s);
    ASSERT_TRUE(calendar) << j().describe();
    j().click(*calendar);
    const auto month = [](int ahead) {
        return [ahead](const AccessibleNode& node) { return showsMonth(node, ahead); };
    };
    ASSERT_TRUE(j().waitForNode(month(0), 15s)) << j().describe();
    j().input().chord(QStringLiteral("Right"));
    EXPECT_TRUE(j().waitForNode(month(1), 5s)) << "Right did not move the period:\n" << j().describe();
    j().picture(QStringLiteral("calendar-next-month"));
    j().input().chord(QStringLiteral("Left"));
    EXPECT_TRUE(j().waitForNode(month(0), 5s)) << j().describe();
}

// Presses Tab once; returns the focused node that satisfies `match`, or nothing once the focus has
// moved to nodes that do not (seen so on two reads in a row, so that a move still under way is not
// taken for where it ends) or when `bound` passes with the focus where it was.
std::optional<AccessibleNode> tabOnce(Journey& journey, const std::function<bool(const AccessibleNode&)>& match,
                                      std::chrono::milliseconds bound) {
    // The focused item and the focus scopes around it.
    const auto focusedPaths = [](const std::vector<AccessibleNode>& nodes) {
        QStringList paths;
        for (const auto& node : nodes)
            if (node.focused) paths.append(node.path);
        return paths;
    };
    const QStringList before = focusedPaths(journey.showing());
    journey.input().chord(QStringLiteral("Tab"));
    const auto deadline = Clock::now() + bound;
    std::optional<QStringList> movedTo;
    for (;;) {
        ProgramRun* run = journey.run();
        if (run) run->poll();
        const auto nodes = journey.showing();
        for (const auto& node : nodes)
            if (node.focused && match(node)) return node;
        const QStringList now = focusedPaths(nodes);
        if (now == before) {
            movedTo.reset();
        } else if (movedTo == now) {
            return std::nullopt;
        } else {
            movedTo = now;
        }
        if (Clock::now() >= deadline || !run || !run->isRunning()) return std::nullopt;
        run->waitForOutput(movedTo ? 50ms : 100ms);
    }
}

// Presses Tab until the focused node satisfies `match`; returns it.
std::optional<AccessibleNode> tabTo(Journey& journey, const std::function<bool(const AccessibleNode&)>& match,
                                    int most = 40, std::chrono::milliseconds bound = 600ms) {
    for (int i = 0; i < most; ++i)
        if (auto focused = tabOnce(journey, match, bound)) return focused;
    return std::nullopt;
}

TEST_F(DemoJourney, Step2d_TheLibraryGridTakesTheKeyboardAndTabReachesIt) {
    ensureRunning();
    j().pointAtMainWindow();
    reach(3, "movies", kFilm, "movies-keyboard");
    const auto grid = [](const AccessibleNode& node) { return node.name == u"Posters" && node.focused; };
    EXPECT_TRUE(j().waitForNode(grid, 5s)) << "the shown library did not take the keyboard:\n" << j().describe();
    const auto field = j().waitForNode([](const AccessibleNode& node) { return node.role == u"text"; }, 5s);
    ASSERT_TRUE(field) << j().describe();
    j().click(*field);
    EXPECT_TRUE(tabTo(j(), grid, 12, 1s)) << "Tab never reached the grid:\n" << j().describe();
    // The grid's keys: an arrow selects the film, Space previews it.
    j().input().chord(QStringLiteral("Right"));
    j().input().chord(QStringLiteral("space"));
    EXPECT_TRUE(j().waitForNode(
        [](const AccessibleNode& node) { return node.role == u"dialog" && node.name.contains(kFilm); }, 5s))
        << j().describe();
    j().picture(QStringLiteral("movies-preview"));
    j().input().chord(QStringLiteral("Escape"));
    EXPECT_TRUE(j().waitForNone(
        [](const AccessibleNode& node) { return node.role == u"dialog" && node.name.contains(kFilm); }, 5s));
    reach(1, "home", kSeries, "home-after-keyboard");
}

bool isHeading(const AccessibleNode& node, const QString& name) { return node.role == u"heading" && node.name == name; }

// The keyboard paths of the main window: a menu of the menu bar closed with Escape leaves the
// calendar's arrows working and is read without its Alt marker; Down moves the sidebar after a click
// on a row; Tab reaches the calendar's events and Home's shelves and "See All", whose Return opens
// what they show.
TEST_F(DemoJourney, Step2e_TheKeyboardReachesMenusTheSidebarEventsAndShelves) {
    ensureRunning();
    j().pointAtMainWindow();
    reach(5, "calendar", QStringLiteral("Month"), "keyboard-calendar");
    const auto month = [](int ahead) {
        return [ahead](const AccessibleNode& node) { return showsMonth(node, ahead); };
    };
    ASSERT_TRUE(j().waitForNode(month(0), 15s)) << j().describe();
    EXPECT_FALSE(j().waitForNode([](const AccessibleNode& node) { return node.name.startsWith(u'&'); }, 0s))
        << "a menu title is read with its Alt marker:\n"
        << j().describe();
    const auto file = j().waitForNode(
        [](const AccessibleNode& node) { return node.name == u"File" && node.role.contains(u"menu"); }, 5s);
    ASSERT_TRUE(file) << j().describe();
    j().click(*file);
    const auto quit = [](const AccessibleNode& node) { return node.name == u"Quit" && node.role.contains(u"menu"); };
    ASSERT_TRUE(j().waitForNode(quit, 5s)) << "the File menu did not open:\n" << j().describe();
    j().picture(QStringLiteral("keyboard-file-menu"));
    j().input().chord(QStringLiteral("Escape"));
    EXPECT_TRUE(j().waitForNone(quit, 5s));
    j().input().chord(QStringLiteral("Right"));
    EXPECT_TRUE(j().waitForNode(month(1), 5s)) << "Right did nothing after the menu closed:\n" << j().describe();
    j().picture(QStringLiteral("keyboard-menu-closed"));
    j().input().chord(QStringLiteral("Left"));
    EXPECT_TRUE(j().waitForNode(month(0), 5s)) << j().describe();

    // Down after a click on a sidebar row.
    const auto movies = j().waitForNode([](const AccessibleNode& node) { return sidebarRow(node, "Movies"); }, 10s);
    ASSERT_TRUE(movies) << j().describe();
    j().click(*movies);
    EXPECT_TRUE(j().run()->waitForPerf("tab->movies", j().run()->started(), 10s));
    const auto sent = Clock::now();
    j().input().chord(QStringLiteral("Down"));
    EXPECT_TRUE(j().run()->waitForPerf("tab->tv", sent, 5s)) << "Down did not move the sidebar after a click";

    // The calendar's events, in the agenda.
    reach(5, "calendar", QStringLiteral("Month"), "keyboard-calendar-again");
    const auto agenda = j().waitForNode([](const AccessibleNode& node) { return node.name == u"Agenda"; }, 5s);
    ASSERT_TRUE(agenda) << j().describe();
    j().click(*agenda);
    const auto event = tabTo(
        j(), [](const AccessibleNode& node) { return node.role == u"push button" && node.name == u"Fixture Series"; });
    j().picture(QStringLiteral("keyboard-calendar-event"));
    ASSERT_TRUE(event) << "Tab never reached an event:\n" << j().describe();
    j().input().chord(QStringLiteral("Return"));
    EXPECT_TRUE(j().waitForNode([](const AccessibleNode& node) { return isHeading(node, kSeries); }, 30s))
        << "Return did not open the event's title:\n"
        << j().describe();
    if (const auto back = j().waitForName(QStringLiteral("Back"), 5s)) j().click(*back);
    if (const auto monthMode = j().waitForNode([](const AccessibleNode& node) { return node.name == u"Month"; }, 10s))
        j().click(*monthMode);

    // Home's shelves: Return opens the ringed card; "See All" opens Movies.
    reach(1, "home", kSeries, "keyboard-home");
    const auto shelf =
        tabTo(j(), [](const AccessibleNode& node) { return node.role == u"list" && node.name == u"Recently Added"; });
    j().picture(QStringLiteral("keyboard-home-shelf"));
    ASSERT_TRUE(shelf) << "Tab never reached a shelf:\n" << j().describe();
    j().input().chord(QStringLiteral("Return"));
    EXPECT_TRUE(j().waitForNode(
        [](const AccessibleNode& node) {
            return node.role == u"heading" && (node.name == kSeries || node.name == kFilm);
        },
        30s))
        << "Return on a shelf opened nothing:\n"
        << j().describe();
    if (const auto back = j().waitForName(QStringLiteral("Back"), 5s)) j().click(*back);
    j().pointAtMainWindow();
    reach(1, "home", kSeries, "keyboard-home-again");
    const auto seeAll = tabTo(j(), [](const AccessibleNode& node) { return node.name == u"See All"; });
    ASSERT_TRUE(seeAll) << "Tab never reached See All:\n" << j().describe();
    const auto pressed = Clock::now();
    j().input().chord(QStringLiteral("Return"));
    EXPECT_TRUE(j().run()->waitForPerf("tab->movies", pressed, 10s)) << "See All did not open Movies";
    reach(1, "home", kSeries, "keyboard-done");
}

// Leaving a screen whose artwork has loaded, or is loading, destroys its artwork views mid-load.
TEST_F(DemoJourney, Step2b_ScreensChangeWhileRealArtworkLoads) {
    ensureRunning();
    EXPECT_GT(artwork->served(), 0) << "no artwork was fetched on the way through every destination";
    const struct Change {
        int fromDigit;
        const char* from;
        QString fromText;
        int toDigit;
        const char* to;
        QString toText;
    } changes[] = {
        {3, "movies", kFilm, 4, "tv", kSeries},
        {2, "discover", QStringLiteral("Trending"), 1, "home", kSeries},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(std::string(change.from) + " to " + change.to);
        j().pointAtMainWindow();
        reach(change.fromDigit, change.from, change.fromText, change.from);
        reach(change.toDigit, change.to, change.toText, change.to);
        ASSERT_TRUE(j().run()->isRunning()) << "the program ended:\n" << j().run()->log().toStdString();
    }

    // A catalogue title's page, with its backdrop, then Search.
    reach(2, "discover", QStringLiteral("Trending"), "discover-again");
    const QString other = QStringLiteral("Night Signal");
    const auto poster = j().waitForNode(
        [&](const AccessibleNode& node) { return node.name == other && node.role == u"push button"; }, 30s);
    ASSERT_TRUE(poster) << j().describe();
    const int before = artwork->served();
    j().click(*poster);
    EXPECT_TRUE(
        j().waitForNode([&](const AccessibleNode& node) { return node.role == u"heading" && node.name == other; }, 30s))
        << j().describe();
    const auto deadline = Clock::now() + 20s;
    while (artwork->served() == before && Clock::now() < deadline) j().run()->waitForOutput(100ms);
    EXPECT_GT(artwork->served(), before) << "the title page fetched no artwork";
    j().picture(QStringLiteral("title-artwork"));
    reach(7, "search", QStringLiteral("Search"), "search-after-title");
    // A turn of the event loop after the change is where a departed view would be resumed.
    reach(1, "home", kSeries, "home-after-search");
    ASSERT_TRUE(j().run()->isRunning()) << "the program ended:\n" << j().run()->log().toStdString();
}

// Waits for the player window to show a drawn video frame.
void showsADrawnFrame(Journey& journey, const QString& picture) {
    // The player is a second window; its video area shows the demo's test pattern once a frame is drawn.
    const auto player = journey.waitForNode(
        [](const AccessibleNode& node) { return node.depth == 1 && node.name != u"Pellora" && node.role == u"frame"; },
        60s);
    ASSERT_TRUE(player) << journey.describe();
    bool drawn = false;
    const auto deadline = Clock::now() + 60s;
    while (!drawn && Clock::now() < deadline) {
        const QImage screen = journey.input().grab();
        const QRect middle = player->extents.adjusted(player->extents.width() / 4, player->extents.height() / 4,
                                                      -player->extents.width() / 4, -player->extents.height() / 4);
        const PictureFacts facts = pictureFacts(screen, middle);
        drawn = facts.lit > 0.2 && facts.colours >= 6;
        if (!drawn) journey.run()->waitForOutput(100ms);
    }
    journey.picture(picture);
    EXPECT_TRUE(drawn) << "the player window shows no video frame";
}

// Clicks the page's Play and waits for the player window to show a drawn video frame.
void playsToADrawnFrame(Journey& journey, const AccessibleNode& play, const QString& picture) {
    journey.click(play);
    showsADrawnFrame(journey, picture);
}

TEST_F(DemoJourney, Step3_TheSeriesPagePlaysTheFirstEpisodeToADrawnFrame) {
    ensureRunning();
    const auto poster = j().waitForName(kSeries, 30s);
    ASSERT_TRUE(poster) << j().describe();
    j().click(*poster);
    const auto play = j().waitForNode(
        [](const AccessibleNode& node) { return node.role == u"push button" && node.name.startsWith(u"Play"); }, 30s);
    j().picture(QStringLiteral("series-page"));
    if (!play && j().waitForName(kPlaceholder, 0s)) GTEST_SKIP() << "the title page is still a placeholder";
    ASSERT_TRUE(play) << j().describe();
    playsToADrawnFrame(j(), *play, QStringLiteral("playing"));
}

// While the first plays and imports, a second launch on the same profile hands its arguments over
// and ends: it opens no database, sweeps no folder and starts no torrent session beside the first,
// whose import then completes (Step4a, Step4b).
TEST_F(DemoJourney, Step3b_ASecondLaunchOnTheProfileHandsOverAndEnds) {
    ensureRunning();
    const auto sent = Clock::now();
    ProgramRun second(kProgram, arguments(), j().environment(), j().output());
    const auto took = second.waitForExit(30s);
    ASSERT_TRUE(took) << "the second launch kept running:\n" << second.log().toStdString();
    EXPECT_EQ(second.exitCode(), 0) << second.log().toStdString();
    EXPECT_TRUE(j().run()->waitForPerf("instance.handoff", sent, 10s)) << "the first never heard of the second";
    EXPECT_TRUE(j().run()->isRunning());
    // The hand-over brought the main window forward; the person goes back to the player.
    const auto player = j().waitForNode(
        [](const AccessibleNode& node) { return node.depth == 1 && node.name.startsWith(kSeries); }, 0s);
    if (player) j().input().focusWindow(player->name);
}

// Whether the importer has filed a streamed episode into the demo library. Closing the player
// stops its stream and its import, so the journey lets the short demo clip finish first, however
// soon the first frame showed.
bool waitForImportedClip(Journey& journey, std::chrono::seconds timeout) {
    const fs::path library = journey.folders().home / ".cache" / "Pellora" / "DemoSwarm" / "Library";
    const auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
        std::error_code error;
        for (fs::recursive_directory_iterator it(library, error), end; !error && it != end; it.increment(error)) {
            if (it->is_regular_file(error) && it->path().extension() == ".mp4") return true;
        }
        journey.run()->waitForOutput(100ms);
    }
    return false;
}

TEST_F(DemoJourney, Step4a_ClosingThePlayerLeavesAResumePoint) {
    ensureRunning();
    if (!j().waitForNode([](const AccessibleNode& node) { return node.depth == 1 && node.name.startsWith(kSeries); },
                         0s))
        GTEST_SKIP() << "no player window is open";
    EXPECT_TRUE(waitForImportedClip(j(), 60s)) << "the streamed episode was not imported while it played";
    const auto close = j().waitForName(QStringLiteral("Close player"), 10s);
    ASSERT_TRUE(close) << j().describe();
    j().click(*close);
    EXPECT_TRUE(j().waitForNone(
        [](const AccessibleNode& node) { return node.depth == 1 && node.name.startsWith(kSeries); }, 15s))
        << j().describe();
    const auto resume = j().waitForNode(
        [](const AccessibleNode& node) { return node.role == u"push button" && node.name.startsWith(u"Resume"); }, 15s);
    j().picture(QStringLiteral("resume"));
    EXPECT_TRUE(resume) << j().describe();
}

TEST_F(DemoJourney, Step4b_ActivityShowsTheStreamAndItsImport) {
    ensureRunning();
    j().pointAtMainWindow();
    reach(6, "activity", kSeries, "activity");
    // A finished stream of the demo is imported into the library; its row then reads "Ready".
    EXPECT_TRUE(j().waitForName(QStringLiteral("Ready"), 60s)) << j().describe();
    j().picture(QStringLiteral("activity-imported"));
}

TEST_F(DemoJourney, Step4c_SearchFindsTheTitleAndACatalogueHit) {
    ensureRunning();
    j().pointAtMainWindow();
    j().input().chord(QStringLiteral("ctrl+7"));
    ASSERT_TRUE(j().waitForName(QStringLiteral("Search"), 10s)) << j().describe();
    if (j().waitForName(kPlaceholder, 2s)) {
        j().picture(QStringLiteral("search-placeholder"));
        GTEST_SKIP() << "the search screen is still a placeholder";
    }
    const auto field = j().waitForNode([](const AccessibleNode& node) { return node.role == u"text"; }, 10s);
    ASSERT_TRUE(field) << j().describe();
    j().click(*field);
    j().input().type(QStringLiteral("Pellora"));
    EXPECT_TRUE(j().waitForName(kSeries, 30s)) << j().describe();
    // The fixture catalogue's sequel is in no library: a catalogue hit.
    EXPECT_TRUE(j().waitForText(QStringLiteral("Pellora Demo Reel II"), 30s)) << j().describe();
    j().picture(QStringLiteral("search"));
}

// The film in the library plays from Search with its own quality profile, as from its page.
TEST_F(DemoJourney, Step4e_ReturnInSearchPlaysTheDemoFilm) {
    ensureRunning();
    j().pointAtMainWindow();
    j().input().chord(QStringLiteral("ctrl+7"));
    const auto field = j().waitForNode([](const AccessibleNode& node) { return node.role == u"text"; }, 10s);
    ASSERT_TRUE(field) << j().describe();
    j().click(*field);
    j().input().chord(QStringLiteral("ctrl+a"));
    j().input().type(kFilm);
    ASSERT_TRUE(j().waitForName(kFilm, 30s)) << j().describe();
    j().input().chord(QStringLiteral("Return"));
    const auto player =
        j().waitForNode([](const AccessibleNode& node) { return node.depth == 1 && node.name.startsWith(kFilm); }, 60s);
    j().picture(QStringLiteral("search-return-plays"));
    EXPECT_FALSE(j().waitForText(QStringLiteral("Couldn't start playback"), 0s)) << j().describe();
    ASSERT_TRUE(player) << "Return in Search did not play the film:\n" << j().describe();
    showsADrawnFrame(j(), QStringLiteral("search-return-frame"));
    // The application's keys work in the player window beside its own: Ctrl+6 there shows
    // Activity in the main window.
    ASSERT_TRUE(j().input().focusWindow(player->name)) << j().describe();
    const auto sent = Clock::now();
    j().input().chord(QStringLiteral("ctrl+6"));
    EXPECT_TRUE(j().run()->waitForPerf("tab->activity", sent, 10s)) << "Ctrl+6 did nothing in the player window";
    const auto close = j().waitForName(QStringLiteral("Close player"), 10s);
    ASSERT_TRUE(close) << j().describe();
    j().click(*close);
    EXPECT_TRUE(j().waitForNone(
        [](const AccessibleNode& node) { return node.depth == 1 && node.name.startsWith(kFilm); }, 15s));
}

TEST_F(DemoJourney, Step4d_ThePaletteJumpsToTheFilm) {
    ensureRunning();
    j().pointAtMainWindow();
    j().input().chord(QStringLiteral("ctrl+k"));
    ASSERT_TRUE(j().waitForName(QStringLiteral("Command palette"), 10s)) << j().describe();
    j().input().type(QStringLiteral("demo reel"));
    EXPECT_TRUE(j().waitForName(kFilm, 10s)) << j().describe();
    j().picture(QStringLiteral("palette"));
    j().input().chord(QStringLiteral("Return"));
    const auto page =
        j().waitForNode([](const AccessibleNode& node) { return node.role == u"heading" && node.name == kFilm; }, 15s);
    j().picture(QStringLiteral("film-page"));
    EXPECT_TRUE(page) << j().describe();
    EXPECT_TRUE(j().waitForNone([](const AccessibleNode& node) { return node.name == u"Command palette"; }, 5s));
}

// The second play of the run, in the player window the first one closed and left for it.
TEST_F(DemoJourney, Step4e_TheFilmPagePlaysTheFilmInThePlayerWindowAgain) {
    ensureRunning();
    if (!j().waitForNode([](const AccessibleNode& node) { return node.role == u"heading" && node.name == kFilm; }, 0s))
        GTEST_SKIP() << "the film's page is not open";
    const auto play = j().waitForNode(
        [](const AccessibleNode& node) { return node.role == u"push button" && node.name.startsWith(u"Play"); }, 30s);
    ASSERT_TRUE(play) << j().describe();
    playsToADrawnFrame(j(), *play, QStringLiteral("playing-film"));
    EXPECT_TRUE(j().closeWindow(kFilm)) << j().describe();
    EXPECT_TRUE(
        j().waitForNone([](const AccessibleNode& node) { return node.depth == 1 && node.name.startsWith(kFilm); }, 15s))
        << j().describe();
}

TEST_F(DemoJourney, Step5_SettingsOpenOnTheLastPaneAndListTheDemoIndexer) {
    ensureRunning();
    j().pointAtMainWindow();
    j().input().chord(QStringLiteral("ctrl+comma"));
    const auto indexers = j().waitForNode(
        [](const AccessibleNode& node) { return node.role == u"push button" && node.name == u"Indexers"; }, 15s);
    j().picture(QStringLiteral("settings"));
    ASSERT_TRUE(indexers) << j().describe();
    // A first opening shows General.
    EXPECT_TRUE(j().waitForName(QStringLiteral("Show Welcome Guide Again"), 10s)) << j().describe();

    // The theme applies at once to every window: Light lights them, Dark darkens them again, and
    // System (no desktop portal here) is the dark look.
    const auto themeButton = [&](const QString& name) {
        return j().waitForNode(
            [name](const AccessibleNode& node) {
                return node.name == name && (node.role == u"check box" || node.role == u"push button");
            },
            10s);
    };
    const auto litUntil = [&](const std::function<bool(double)>& done) {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        double lit = 0;
        do {
            const QImage screen = j().input().grab();
            lit = pictureFacts(screen, screen.rect()).lit;
        } while (!done(lit) && std::chrono::steady_clock::now() < deadline);
        return lit;
    };
    const QImage darkScreen = j().picture(QStringLiteral("theme-system"));
    const double darkLit = pictureFacts(darkScreen, darkScreen.rect()).lit;
    for (const auto& [name, light] :
         {std::pair{QStringLiteral("Light"), true}, std::pair{QStringLiteral("Dark"), false},
          std::pair{QStringLiteral("System"), false}}) {
        const auto button = themeButton(name);
        ASSERT_TRUE(button) << j().describe();
        j().click(*button);
        // A lambda may not name a structured binding in every compiler the checks run.
        const bool turnsLight = light;
        const double lit =
            litUntil([&](double now) { return turnsLight ? now > darkLit + 0.25 : now < darkLit + 0.05; });
        j().picture(QStringLiteral("theme-") + name.toLower());
        if (light)
            EXPECT_GT(lit, darkLit + 0.25) << "the windows did not turn light";
        else
            EXPECT_LT(lit, darkLit + 0.05) << "the windows did not turn dark again after " << name.toStdString();
    }
    // A control drawn disabled is read disabled, one drawn enabled enabled.
    const auto metadata = j().waitForNode(
        [](const AccessibleNode& node) { return node.role == u"push button" && node.name == u"Metadata"; }, 5s);
    ASSERT_TRUE(metadata) << j().describe();
    j().click(*metadata);
    const auto save = j().waitForNode(
        [](const AccessibleNode& node) { return node.role == u"push button" && node.name == u"Save"; }, 5s);
    ASSERT_TRUE(save) << j().describe();
    EXPECT_FALSE(save->enabled) << "Save is drawn disabled with the stored key unchanged but read enabled";
    const auto test = j().waitForNode(
        [](const AccessibleNode& node) { return node.role == u"push button" && node.name == u"Test"; }, 5s);
    ASSERT_TRUE(test) << j().describe();
    EXPECT_TRUE(test->enabled) << "Test of the stored key is read disabled";
    // The key's field is read as a password edit named by its label.
    const auto key = j().waitForNode([](const AccessibleNode& node) { return node.role == u"password text"; }, 5s);
    ASSERT_TRUE(key) << "no password edit on the Metadata pane:\n" << j().describe();
    EXPECT_EQ(key->name.toStdString(), "API key or read access token") << j().describe();
    j().picture(QStringLiteral("settings-metadata"));
    j().click(*indexers);
    EXPECT_TRUE(j().waitForName(QStringLiteral("Demo indexer (local)"), 15s)) << j().describe();
    j().picture(QStringLiteral("settings-indexers"));
    ASSERT_TRUE(j().closeWindow(QStringLiteral("Settings"))) << j().describe();

    j().pointAtMainWindow();
    j().input().chord(QStringLiteral("ctrl+comma"));
    EXPECT_TRUE(j().waitForName(QStringLiteral("Demo indexer (local)"), 15s)) << "not reopened on Indexers:\n"
                                                                              << j().describe();
    j().picture(QStringLiteral("settings-reopened"));
    EXPECT_TRUE(j().closeWindow(QStringLiteral("Settings")));
}

// "Choose…" opens the folder chooser; "New Folder" makes a folder there and "Choose" stores it.
TEST_F(DemoJourney, Step5b_TheDownloadFolderIsChosenThroughTheChooser) {
    ensureRunning();
    j().pointAtMainWindow();
    j().input().chord(QStringLiteral("ctrl+comma"));
    const auto pane = j().waitForNode(
        [](const AccessibleNode& node) { return node.role == u"push button" && node.name == u"Downloads"; }, 15s);
    ASSERT_TRUE(pane) << j().describe();
    j().click(*pane);
    const auto choose = j().waitForName(QStringLiteral("Choose…"), 10s);
    ASSERT_TRUE(choose) << j().describe();
    j().click(*choose);
    ASSERT_TRUE(j().waitForName(QStringLiteral("Choose Folder"), 10s)) << "the folder chooser did not open:\n"
                                                                       << j().describe();
    j().picture(QStringLiteral("folder-chooser"));
    const auto make = j().waitForName(QStringLiteral("New Folder"), 5s);
    ASSERT_TRUE(make) << j().describe();
    j().click(*make);
    ASSERT_TRUE(j().waitForName(QStringLiteral("New folder name"), 5s)) << j().describe();
    // A folder without a name is refused with a line a screen reader reads.
    j().input().chord(QStringLiteral("Return"));
    EXPECT_TRUE(j().waitForName(QStringLiteral("Type a name for the new folder."), 5s)) << j().describe();
    j().picture(QStringLiteral("folder-unnamed"));
    j().input().type(QStringLiteral("Films"));
    j().input().chord(QStringLiteral("Return"));
    EXPECT_TRUE(j().waitForNode([](const AccessibleNode& node) { return node.name.endsWith(u"/Films"); }, 10s))
        << "the new folder was not opened:\n"
        << j().describe();
    // Up again, the new folder is listed; a click picks it.
    const auto up = j().waitForName(QStringLiteral("Enclosing Folder"), 5s);
    ASSERT_TRUE(up) << j().describe();
    j().click(*up);
    const auto listed = j().waitForNode(
        [](const AccessibleNode& node) { return node.role == u"list item" && node.name == u"Films"; }, 10s);
    ASSERT_TRUE(listed) << "the folder's subfolders are not listed:\n" << j().describe();
    j().click(*listed);
    const auto confirm = j().waitForNode(
        [](const AccessibleNode& node) { return node.role == u"push button" && node.name == u"Choose"; }, 5s);
    ASSERT_TRUE(confirm) << j().describe();
    j().click(*confirm);
    EXPECT_TRUE(j().waitForNone([](const AccessibleNode& node) { return named(node, "Choose Folder"); }, 5s));
    EXPECT_TRUE(j().waitForName(QStringLiteral("Reset"), 5s)) << "the chosen folder was not stored:\n"
                                                              << j().describe();
    EXPECT_TRUE(j().waitForNode([](const AccessibleNode& node) { return node.name.endsWith(u"/Films"); }, 5s));
    j().picture(QStringLiteral("folder-chosen"));
    EXPECT_TRUE(j().closeWindow(QStringLiteral("Settings")));
}

// A calendar event opens its title page, whose "+" adds the title; back on the calendar (a new
// showing, which loads again after the addition dropped its events), the events are still drawn when
// another day is chosen. It runs after the plays.
TEST_F(DemoJourney, Step5c_TheCalendarStillShowsItsEventsAfterATitleIsAddedFromIt) {
    ensureRunning();
    j().pointAtMainWindow();
    reach(5, "calendar", QStringLiteral("Month"), "calendar-before-page");
    const auto dayOf = [](int daysAhead) {
        const QString date = QLocale(QLocale::English, QLocale::UnitedStates)
                                 .toString(QDate::currentDate().addDays(daysAhead), QStringLiteral("MMMM d, yyyy"));
        return [date](const AccessibleNode& node) { return node.role == u"push button" && node.name.contains(date); };
    };
    const auto tomorrow = j().waitForNode(dayOf(1), 20s);
    ASSERT_TRUE(tomorrow) << j().describe();
    j().click(*tomorrow);
    // The fixture catalogue's series airs tomorrow.
    const auto event = j().waitForNode(
        [](const AccessibleNode& node) { return node.role == u"push button" && node.name == u"Fixture Series"; }, 20s);
    ASSERT_TRUE(event) << j().describe();
    j().click(*event);
    ASSERT_TRUE(j().waitForNode(
        [](const AccessibleNode& node) { return node.role == u"heading" && node.name == kSeries; }, 30s))
        << j().describe();
    j().picture(QStringLiteral("calendar-event-page"));
    const auto add = j().waitForNode(
        [](const AccessibleNode& node) { return node.role == u"push button" && node.name == u"Add to Library"; }, 30s);
    ASSERT_TRUE(add) << j().describe();
    j().click(*add);
    EXPECT_TRUE(j().waitForName(QStringLiteral("In Your Library"), 30s)) << "the addition did not complete:\n"
                                                                         << j().describe();
    j().picture(QStringLiteral("calendar-event-added"));
    const auto back = j().waitForName(QStringLiteral("Back"), 5s);
    ASSERT_TRUE(back) << j().describe();
    j().click(*back);
    ASSERT_TRUE(j().waitForNode([](const AccessibleNode& node) { return showsMonth(node, 0); }, 10s)) << j().describe();
    const auto later = j().waitForNode(dayOf(4), 10s);
    ASSERT_TRUE(later) << j().describe();
    j().click(*later);
    j().pointAtMainWindow();
    EXPECT_FALSE(j().waitForName(QStringLiteral("Nothing scheduled yet"), 2s))
        << "the calendar went blank after the addition:\n"
        << j().describe();
    j().picture(QStringLiteral("calendar-after-add"));
}

TEST_F(DemoJourney, Step6_QuitsQuicklyAndASecondLaunchStartsTheDemoAfresh) {
    ensureRunning();
    j().run()->noteDescendants();
    j().pointAtMainWindow();
    j().input().chord(QStringLiteral("ctrl+q"));
    const auto took = j().run()->waitForExit(10s);
    ASSERT_TRUE(took) << "the program did not quit";
    EXPECT_LE(took->count(), 3000) << "quitting took " << took->count() << " ms";
    EXPECT_EQ(j().run()->exitCode(), 0) << j().run()->log().toStdString();
    EXPECT_TRUE(j().run()->descendantsAlive().empty()) << "a process of the program outlived it";

    ASSERT_TRUE(j().launch(kProgram, arguments()));
    // Demo mode starts every launch on a fresh database, so only the preferences carry over.
    const auto welcome = [](const AccessibleNode& node) { return node.name == u"Welcome to Pellora"; };
    const auto poster = j().waitForNode(
        [](const AccessibleNode& node) { return node.name == kSeries && node.role == u"push button"; }, 60s);
    ASSERT_TRUE(poster) << j().describe();
    j().picture(QStringLiteral("second-launch"));
    const auto clicked = j().click(*poster);
    const auto page = j().waitForNode(
        [](const AccessibleNode& node) { return node.role == u"push button" && node.name.startsWith(u"Play"); }, 30s);
    // Quit once the page is drawn: Qt logs "items in the process of being created" when the engine
    // goes while a pushed page is still being made.
    EXPECT_TRUE(j().run()->waitForPerf("title.drawn", clicked, 30s)) << "the series page was not drawn";
    j().picture(QStringLiteral("second-launch-series"));
    EXPECT_TRUE(page) << j().describe();
    EXPECT_FALSE(j().waitForNode(welcome, 0s)) << "the welcome guide opened again";
    // The demo's database, downloads and library folder are made anew at every start, so the episode
    // played in the first launch is not offered for resuming.
    EXPECT_FALSE(j().waitForNode(
        [](const AccessibleNode& node) { return node.role == u"push button" && node.name.startsWith(u"Resume"); }, 0s))
        << "a resume point survived the demo's fresh start";
    j().pointAtMainWindow();
    j().input().chord(QStringLiteral("ctrl+q"));
    EXPECT_TRUE(j().run()->waitForExit(10s));
}

// Sample data: the downloading rows of Activity move, and their bars with them; its headings are
// named and reached by Tab; and every destination draws.
// The command-line player alone: a second `--play` on its profile is handed to it, and Ctrl+Q in
// its window quits it.
TEST(PlayerAlone, TakesALaterPlayAndQuitsWithTheApplicationsKey) {
    Journey journey(picturesFolder("player"));
    if (!journey.unavailable().isEmpty()) GTEST_SKIP() << journey.unavailable().toStdString();
    const fs::path clip = journey.output() / "harbor lights.mp4";
    if (!test::makeMedia(
            clip,
            {.videoEncoder = "libx264", .extraArguments = "-movflags +faststart", .seconds = 20.0, .audio = false}))
        GTEST_SKIP() << "ffmpeg with libx264 is not available";
    const QStringList play{QStringLiteral("--play"), QString::fromStdString(clip.string())};
    ASSERT_TRUE(journey.launch(kProgram, play, false));
    const QString title = QStringLiteral("Harbor Lights");
    const auto shown = Clock::now() + 60s;
    while (journey.input().windowsTitled(title).empty() && Clock::now() < shown && journey.run()->isRunning())
        journey.run()->waitForOutput(100ms);
    ASSERT_FALSE(journey.input().windowsTitled(title).empty()) << journey.run()->log().toStdString();

    const auto sent = Clock::now();
    ProgramRun second(kProgram, play, journey.environment(), journey.output());
    const auto took = second.waitForExit(30s);
    ASSERT_TRUE(took) << "the second launch kept running:\n" << second.log().toStdString();
    EXPECT_EQ(second.exitCode(), 0) << second.log().toStdString();
    EXPECT_TRUE(journey.run()->waitForPerf("instance.handoff", sent, 10s)) << journey.run()->log().toStdString();

    ASSERT_TRUE(journey.input().focusWindow(title));
    journey.input().chord(QStringLiteral("ctrl+q"));
    const auto quit = journey.run()->waitForExit(15s);
    ASSERT_TRUE(quit) << "Ctrl+Q did not quit the player:\n" << journey.run()->log().toStdString();
    EXPECT_EQ(journey.run()->exitCode(), 0) << journey.run()->log().toStdString();
}

TEST(SampleData, ActivitysBarsMoveWithTheirProgress) {
    Journey journey(picturesFolder("sample"));
    if (!journey.unavailable().isEmpty()) GTEST_SKIP() << journey.unavailable().toStdString();
    ASSERT_TRUE(journey.launch(kProgram, {QStringLiteral("-mockData"), QStringLiteral("true")}));
    if (journey.waitForName(QStringLiteral("Welcome to Pellora"), 30s)) {
        journey.pointAtMainWindow();
        journey.input().chord(QStringLiteral("Escape"));
    }
    journey.pointAtMainWindow();
    journey.input().chord(QStringLiteral("ctrl+6"));
    // A row whose bar reaches past the point barFill reads from, and is not about to finish: a row
    // that has just started shows a sliver of bar that never reaches it.
    const auto downloading = [](const AccessibleNode& node) {
        static const QRegularExpression percent(QStringLiteral("(\\d+)%"));
        const auto match = percent.match(node.description);
        const int shown = match.hasMatch() ? match.captured(1).toInt() : -1;
        return node.role == u"push button" && node.extents.height() > 60 && shown >= 15 && shown <= 85;
    };
    const auto found = journey.waitForNode(downloading, 30s);
    ASSERT_TRUE(found) << journey.describe();
    const QString rowName = found->name;
    const auto rowNamed = [&](const AccessibleNode& node) {
        return node.role == u"push button" && node.name == rowName && node.extents.height() > 60;
    };
    // The row's place is read again at every look: it is named to the accessibility bridge as it is
    // made, a frame or so before it is drawn, and may still be moving in with its page.
    const auto readBar = [&](const QImage& screen) {
        const auto row = journey.waitForNode(rowNamed, 0s);
        return row ? std::make_pair(barFill(screen, row->extents), row->extents) : std::make_pair(0, QRect());
    };
    auto [first, extents] = readBar(journey.picture(QStringLiteral("activity-first-read")));
    for (const auto drawnBy = Clock::now() + 10s; first == 0 && Clock::now() < drawnBy;) {
        journey.run()->waitForOutput(100ms);
        std::tie(first, extents) = readBar(journey.input().grab());
    }
    ASSERT_GT(first, 0) << "no bar drawn in the row";
    int later = first;
    const auto deadline = Clock::now() + 30s;
    while (later == first && Clock::now() < deadline) {
        journey.run()->waitForOutput(250ms);
        later = barFill(journey.input().grab(), extents);
    }
    journey.picture(QStringLiteral("activity-second-read"));
    EXPECT_NE(later, first) << "the bar kept its width while the status moved";
    // The section headings are named for a screen reader, and Tab stops at them.
    const auto heading = [](const AccessibleNode& node) {
        return node.role == u"heading" && node.name == u"In Progress";
    };
    EXPECT_TRUE(journey.waitForNode(heading, 5s)) << journey.describe();
    EXPECT_TRUE(tabTo(journey, heading, 16, 1s)) << "Tab never reached the section heading:\n" << journey.describe();
    // Tab goes on to the rows; Return opens a row's title, as its "Show Details" action does.
    const auto isRow = [](const AccessibleNode& node) {
        return node.role == u"push button" && node.extents.height() > 60;
    };
    const auto back = [](const AccessibleNode& node) { return node.name == u"Back" && node.role == u"push button"; };
    const auto row = tabTo(journey, isRow, 8);
    journey.picture(QStringLiteral("activity-row-focused"));
    ASSERT_TRUE(row) << "Tab never reached a row:\n" << journey.describe();
    journey.input().chord(QStringLiteral("Return"));
    const auto page = journey.waitForNode(back, 10s);
    EXPECT_TRUE(page) << "Return on a row opened nothing:\n" << journey.describe();
    if (page) journey.click(*page);
    ASSERT_TRUE(journey.waitForNone(back, 10s));
    const auto again =
        journey.waitForNode([&](const AccessibleNode& node) { return isRow(node) && node.name == row->name; }, 10s);
    ASSERT_TRUE(again) << journey.describe();
    EXPECT_TRUE(journey.actions(*again).contains(QStringLiteral("Press")))
        << journey.actions(*again).join(u',').toStdString();
    EXPECT_TRUE(journey.doAction(*again, QStringLiteral("Press")));
    const auto shown = journey.waitForNode(back, 10s);
    EXPECT_TRUE(shown) << "the row's action opened nothing:\n" << journey.describe();
    if (shown) journey.click(*shown);
    EXPECT_TRUE(journey.waitForNone(back, 10s));
    // Every destination of the sample library is drawn without a warning of the QML engine.
    for (const auto& destination : destinations()) {
        SCOPED_TRACE(destination.raw);
        journey.pointAtMainWindow();
        const auto sent = Clock::now();
        journey.input().chord(QStringLiteral("ctrl+%1").arg(destination.digit));
        EXPECT_TRUE(journey.run()->waitForPerf(std::string("tab->") + destination.raw, sent, 10s));
        EXPECT_TRUE(journey.waitForNone([](const AccessibleNode& node) { return node.name == u"Loading"; }, 15s));
        journey.picture(QStringLiteral("sample-") + QString::fromLatin1(destination.raw));
    }
    journey.input().chord(QStringLiteral("ctrl+q"));
    EXPECT_TRUE(journey.run()->waitForExit(10s));
    expectNoQmlWarnings(journey);
}

// No demo, no fixtures, no network: every destination shows what to set up, nothing waits on the
// network, and quitting is as quick.
TEST(FirstLaunchOffline, EveryDestinationShowsItsEmptyOrSetupState) {
    Journey journey(picturesFolder("offline"));
    if (!journey.unavailable().isEmpty()) GTEST_SKIP() << journey.unavailable().toStdString();
    ASSERT_TRUE(journey.launch(kProgram, {}));
    ASSERT_TRUE(journey.waitForName(QStringLiteral("Welcome to Pellora"), 30s)) << journey.describe();
    EXPECT_TRUE(journey.waitForText(QStringLiteral("Metadata, Not set up"), 10s)) << journey.describe();
    journey.picture(QStringLiteral("welcome"));
    journey.pointAtMainWindow();
    journey.input().chord(QStringLiteral("Escape"));
    if (!journey.waitForNone([](const AccessibleNode& node) { return node.name == u"Welcome to Pellora"; }, 5s)) {
        ADD_FAILURE() << "Escape did not close the welcome guide";
        const auto skip = journey.waitForName(QStringLiteral("Skip for Now"), 0s);
        ASSERT_TRUE(skip);
        journey.click(*skip);
    }
    EXPECT_TRUE(journey.waitForName(QStringLiteral("Your library is empty"), 10s)) << journey.describe();
    journey.picture(QStringLiteral("home"));
    for (const auto& destination : destinations()) {
        SCOPED_TRACE(destination.raw);
        journey.pointAtMainWindow();
        journey.input().chord(QStringLiteral("ctrl+%1").arg(destination.digit));
        EXPECT_TRUE(journey.waitForText(destination.emptyText, 15s)) << journey.describe();
        EXPECT_TRUE(journey.waitForNone([](const AccessibleNode& node) { return node.name == u"Loading"; }, 15s));
        journey.picture(QString::fromLatin1(destination.raw));
    }
    journey.run()->noteDescendants();
    journey.input().chord(QStringLiteral("ctrl+q"));
    const auto took = journey.run()->waitForExit(10s);
    ASSERT_TRUE(took) << "the program did not quit";
    EXPECT_LE(took->count(), 3000) << "quitting took " << took->count() << " ms";
    EXPECT_TRUE(journey.run()->descendantsAlive().empty());
    expectNoQmlWarnings(journey);
}

// Relative XDG folders are invalid and ignored, by Pellora and by the libraries it runs: a first
// launch given them keeps its files under the home and opens the welcome guide, and nothing lands in
// the folder it was started in.
TEST(FirstLaunchRelativeFolders, IgnoresThemAndOpensTheWelcomeGuide) {
    Journey journey(picturesFolder("relative"));
    if (!journey.unavailable().isEmpty()) GTEST_SKIP() << journey.unavailable().toStdString();
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
        journey.setVariable(QString::fromLatin1(name), QStringLiteral("relative/") + QString::fromLatin1(name));
    journey.setVariable(QStringLiteral("XDG_DATA_DIRS"), QStringLiteral("relative/share:/usr/local/share:/usr/share"));
    ASSERT_TRUE(journey.launch(kProgram, {}));
    EXPECT_TRUE(journey.waitForName(QStringLiteral("Welcome to Pellora"), 30s)) << journey.describe();
    journey.picture(QStringLiteral("welcome"));
    journey.pointAtMainWindow();
    journey.input().chord(QStringLiteral("ctrl+q"));
    EXPECT_TRUE(journey.run()->waitForExit(10s));
    EXPECT_TRUE(fs::exists(journey.folders().home / ".local" / "share" / "Pellora"))
        << "the database is not in the home";
    EXPECT_FALSE(fs::exists(journey.output() / "relative")) << "a relative folder was used";
    // Qt's own cache (its shaders) follows the same rule.
    const fs::path cache = journey.folders().home / ".cache";
    EXPECT_TRUE(fs::exists(cache) && !fs::is_empty(cache)) << "Qt's cache is not in the home";
    expectNoQmlWarnings(journey);
}

}  // namespace
}  // namespace pellora::test::window
