// The `pellora` program run as the command-line player on a generated clip, under Xvfb with the
// real libmpv: it presents the clip, plays it to the end, and quits once its window is closed the
// way a window manager closes it (WM_DELETE_WINDOW); its window's first frame is the pre-roll card,
// which stays until the picture comes and never dims the picture. And what it answers without a window: its
// usage and version with no display, and a sentence (not an abort) where no display or no OpenGL
// is to be had.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include <xcb/xcb.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QString>
#include <QStringList>

#include "support/MediaFixtures.hpp"
#include "support/TempDir.hpp"

namespace {

using namespace std::chrono_literals;

xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
    const auto cookie = xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const xcb_atom_t value = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return value;
}

// Asks the window to close, as the close button of a window manager does.
bool requestClose(xcb_window_t window) {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return false;
    }
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atom(connection, "WM_PROTOCOLS");
    event.data.data32[0] = atom(connection, "WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(connection, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
    xcb_flush(connection);
    xcb_disconnect(connection);
    return true;
}

TEST(PlayerHarness, PlaysAClipToTheEndAndQuitsWhenItsWindowCloses) {
    pellora::test::TempDir dir;
    const auto clip = pellora::test::makeMedia(
        dir / "harbor lights.mp4",
        {.videoEncoder = "libx264", .extraArguments = "-movflags +faststart", .seconds = 2.0, .audio = false});
    if (!clip) GTEST_SKIP() << "ffmpeg with libx264 is not available";

    QProcess program;
    auto environment = QProcessEnvironment::systemEnvironment();
    for (const char* folder : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"}) {
        environment.insert(QString::fromLatin1(folder), QString::fromStdString((dir / folder).string()));
        std::filesystem::create_directories(dir / folder);
    }
    // No desktop services: the media controls and the sleep inhibition have no bus to talk to.
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("LIBGL_ALWAYS_SOFTWARE"), QStringLiteral("1"));
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(PELLORA_PROGRAM), {QStringLiteral("--play"), QString::fromStdString(clip->string())});
    ASSERT_TRUE(program.waitForStarted(30000));

    QStringList lines;
    QString pending;
    std::optional<xcb_window_t> window;
    bool finished = false;
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    while (!(finished && window) && std::chrono::steady_clock::now() < deadline &&
           program.state() == QProcess::Running) {
        program.waitForReadyRead(1000);
        pending += QString::fromUtf8(program.readAllStandardError());
        qsizetype end;
        while ((end = pending.indexOf(u'\n')) >= 0) {
            const QString line = pending.left(end);
            pending.remove(0, end + 1);
            if (!line.startsWith(QStringLiteral("[player-debug] "))) continue;
            lines.append(line);
            if (line == u"[player-debug] finished") finished = true;
            if (line.startsWith(QStringLiteral("[player-debug] window "))) {
                window = static_cast<xcb_window_t>(line.section(u' ', 2, 2).toULong());
            }
        }
    }
    ASSERT_FALSE(lines.isEmpty()) << "the program wrote nothing";
    EXPECT_EQ(lines.front(), QStringLiteral("[player-debug] presenting ") + QString::fromStdString(clip->string()));
    ASSERT_TRUE(finished) << lines.join(u'\n').toStdString();
    ASSERT_TRUE(window) << lines.join(u'\n').toStdString();
    EXPECT_EQ(program.state(), QProcess::Running) << "the end of the clip alone must not quit";

    // Qt 6.4's X11 event reader can hold a message from another client until something else wakes
    // the program's event loop; like a user clicking again, the request is repeated.
    bool quit = false;
    for (int attempt = 0; attempt < 12 && !quit; ++attempt) {
        ASSERT_TRUE(requestClose(*window));
        quit = program.waitForFinished(5000);
    }
    ASSERT_TRUE(quit) << "the program did not quit: " << lines.join(u'\n').toStdString();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
}

// What the middle of the X screen shows: the clip is one saturated magenta, which nothing else on
// screen shows, and the pre-roll card's texts are the only white there.
struct ScreenMiddle {
    enum class Picture { dark, full, partial };
    Picture picture = Picture::dark;  // two 8 x 8 blocks, 200 pixels left and right of the middle
    int whitePixels = 0;              // in the 600 x 240 box around the middle, where the card's texts lie
};

std::optional<ScreenMiddle> readScreenMiddle(xcb_connection_t* connection) {
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    constexpr int kWidth = 600, kHeight = 240;
    const int left = screen->width_in_pixels / 2 - kWidth / 2, top = screen->height_in_pixels / 2 - kHeight / 2;
    xcb_get_image_reply_t* reply = xcb_get_image_reply(
        connection,
        xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, static_cast<std::int16_t>(left),
                      static_cast<std::int16_t>(top), kWidth, kHeight, ~0U),
        nullptr);
    if (!reply) return std::nullopt;
    // Depth 24 at 32 bits a pixel, least significant byte first: blue, green, red, unused.
    const std::uint8_t* pixels = xcb_get_image_data(reply);
    const auto at = [&](int x, int y) { return pixels + (static_cast<std::ptrdiff_t>(y) * kWidth + x) * 4; };
    ScreenMiddle middle;
    if (xcb_get_image_data_length(reply) < kWidth * kHeight * 4) {
        std::free(reply);
        return std::nullopt;
    }
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const std::uint8_t* p = at(x, y);
            if (p[0] > 200 && p[1] > 200 && p[2] > 200) ++middle.whitePixels;
        }
    }
    bool full = true, dark = true;
    for (const int blockLeft : {kWidth / 2 - 200 - 4, kWidth / 2 + 200 - 4}) {
        for (int y = kHeight / 2 - 4; y < kHeight / 2 + 4; ++y) {
            for (int x = blockLeft; x < blockLeft + 8; ++x) {
                const std::uint8_t* p = at(x, y);
                full = full && p[0] >= 215 && p[1] <= 40 && p[2] >= 215;
                dark = dark && p[0] <= 60 && p[1] <= 60 && p[2] <= 60;
            }
        }
    }
    std::free(reply);
    middle.picture = full   ? ScreenMiddle::Picture::full
                     : dark ? ScreenMiddle::Picture::dark
                            : ScreenMiddle::Picture::partial;
    return middle;
}

// From the player window's first frame to the picture, read from the screen as often as the X
// server answers: the first frame is the card (its title drawn, not a black window waiting for its
// views), the card stays until the picture is there (it does not fade away over black), and the
// picture comes at full strength (the card's black does not fade off it).
TEST(PlayerHarness, TheWindowOpensOnTheCardAndThePictureTakesTheScreenAtFullStrength) {
    pellora::test::TempDir dir;
    const auto clip = dir / "clip.mp4";
    if (!pellora::test::ffmpegEncoders().contains("libx264")) GTEST_SKIP() << "ffmpeg with libx264 is not available";
    const std::string command =
        "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "
        "color=c=0xff00ff:size=1280x720:rate=30:duration=10 "
        "-c:v libx264 -preset veryfast -pix_fmt yuv420p -movflags +faststart '" +
        clip.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const auto disconnect = qScopeGuard([connection] { xcb_disconnect(connection); });
    ASSERT_FALSE(xcb_connection_has_error(connection));

    QProcess program;
    auto environment = QProcessEnvironment::systemEnvironment();
    for (const char* folder : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"}) {
        environment.insert(QString::fromLatin1(folder), QString::fromStdString((dir / folder).string()));
        std::filesystem::create_directories(dir / folder);
    }
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("LIBGL_ALWAYS_SOFTWARE"), QStringLiteral("1"));
    environment.insert(QStringLiteral("PELLORA_PERF"), QStringLiteral("1"));
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(PELLORA_PROGRAM), {QStringLiteral("--play"), QString::fromStdString(clip.string())});
    ASSERT_TRUE(program.waitForStarted(30000));
    const auto stop = qScopeGuard([&program] {
        program.terminate();
        if (!program.waitForFinished(10000)) program.kill();
        program.waitForFinished(10000);
    });

    QString output;
    bool windowDrawn = false;
    std::optional<ScreenMiddle> firstFrame, beforePicture;
    std::vector<ScreenMiddle> afterFirstFrame;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < deadline && program.state() == QProcess::Running) {
        program.waitForReadyRead(2);
        output += QString::fromUtf8(program.readAllStandardError());
        if (!windowDrawn) {
            windowDrawn = output.contains(QStringLiteral("perf player.window.firstFrame\n"));
            if (!windowDrawn) continue;
        }
        const auto middle = readScreenMiddle(connection);
        ASSERT_TRUE(middle);
        if (!firstFrame) firstFrame = middle;
        afterFirstFrame.push_back(*middle);
        if (middle->picture == ScreenMiddle::Picture::full) break;
        beforePicture = middle;
    }
    ASSERT_TRUE(firstFrame) << "the player window drew no frame:\n" << output.toStdString();
    ASSERT_EQ(afterFirstFrame.back().picture, ScreenMiddle::Picture::full)
        << "the clip never showed at full strength:\n"
        << output.toStdString();
    EXPECT_GT(firstFrame->whitePixels, 30) << "the window's first frame is not the card";
    // (A picture there with the window's first frame has the card's texts over it.)
    if (beforePicture) {
        EXPECT_GT(beforePicture->whitePixels, 30) << "the card was gone before the picture came";
    }
    const auto dimmed = std::count_if(afterFirstFrame.begin(), afterFirstFrame.end(), [](const ScreenMiddle& m) {
        return m.picture == ScreenMiddle::Picture::partial;
    });
    EXPECT_EQ(dimmed, 0) << "the picture showed at less than full strength in " << dimmed << " of "
                         << afterFirstFrame.size() << " looks";
}

// The program on empty folders of its own, with `variables` set (an empty value unsets one) and the
// desktop bus out of reach; its exit code, standard output and standard error.
struct Outcome {
    int exitCode = -1;
    bool crashed = false;
    QString out;
    QString err;
};
Outcome runProgram(const QStringList& arguments, const std::vector<std::pair<const char*, const char*>>& variables) {
    pellora::test::TempDir dir;
    auto environment = QProcessEnvironment::systemEnvironment();
    for (const char* folder : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"}) {
        environment.insert(QString::fromLatin1(folder), QString::fromStdString((dir / folder).string()));
        std::filesystem::create_directories(dir / folder);
    }
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent"));
    environment.insert(QStringLiteral("LIBGL_ALWAYS_SOFTWARE"), QStringLiteral("1"));
    for (const auto& [name, value] : variables) {
        if (*value) {
            environment.insert(QString::fromLatin1(name), QString::fromLatin1(value));
        } else {
            environment.remove(QString::fromLatin1(name));
        }
    }
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(PELLORA_PROGRAM), arguments);
    Outcome outcome;
    if (!program.waitForStarted(30000) || !program.waitForFinished(120000)) return outcome;
    outcome.crashed = program.exitStatus() != QProcess::NormalExit;
    outcome.exitCode = program.exitCode();
    outcome.out = QString::fromUtf8(program.readAllStandardOutput());
    outcome.err = QString::fromUtf8(program.readAllStandardError());
    return outcome;
}

TEST(ProgramWithoutAWindow, AnswersOrSaysWhatIsMissing) {
    const std::vector<std::pair<const char*, const char*>> noDisplay{
        {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"QT_QPA_PLATFORM", ""}};
    struct Case {
        const char* what;
        QStringList arguments;
        std::vector<std::pair<const char*, const char*>> variables;
        int exitCode;
        QString out;  // a pattern of standard output
        QString err;  // a pattern of standard error
    };
    const Case cases[] = {
        {"--help without a display",
         {QStringLiteral("--help")},
         noDisplay,
         0,
         QStringLiteral("^Usage: pellora .*--version"),
         QString()},
        {"--version without a display",
         {QStringLiteral("--version")},
         noDisplay,
         0,
         QStringLiteral("^Pellora \\d+\\.\\d+\\.\\d+\\n$"),
         QString()},
        {"no display at all", {}, noDisplay, 1, QString(), QStringLiteral("no display was found")},
        {"a display that can't be reached",
         {},
         {{"DISPLAY", ":937"}, {"WAYLAND_DISPLAY", ""}, {"QT_QPA_PLATFORM", ""}},
         1,
         QString(),
         QStringLiteral("the X display \":937\" can't be reached")},
        {"a display without OpenGL",
         {},
         {{"QT_QPA_PLATFORM", "xcb"}, {"QT_XCB_GL_INTEGRATION", "none"}},
         1,
         QString(),
         QStringLiteral("OpenGL isn't available")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome outcome = runProgram(c.arguments, c.variables);
        EXPECT_FALSE(outcome.crashed) << outcome.err.toStdString();
        EXPECT_EQ(outcome.exitCode, c.exitCode) << outcome.err.toStdString();
        if (!c.out.isEmpty()) {
            EXPECT_TRUE(
                QRegularExpression(c.out, QRegularExpression::DotMatchesEverythingOption).match(outcome.out).hasMatch())
                << outcome.out.toStdString();
        }
        if (!c.err.isEmpty()) {
            EXPECT_TRUE(outcome.err.contains(QRegularExpression(c.err))) << outcome.err.toStdString();
        }
        EXPECT_FALSE(outcome.err.contains(QStringLiteral("Reinstalling"))) << outcome.err.toStdString();
    }
}

}  // namespace
