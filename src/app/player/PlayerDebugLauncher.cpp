/*
 * Turns command-line options into one player request and presents it with the program's other
 * windows hidden. launchURL finds what to play, request builds the media, start position and
 * source, and launch presents the result and later logs the window's geometry. A simulated status
 * reaches the player through a feed whose producer the launcher keeps. The request's callbacks get
 * copies of log and quit, so replacements must be assigned before request or launch is called.
 */
#include "app/player/PlayerDebugLauncher.hpp"

#include <chrono>
#include <cstdio>
#include <filesystem>

#include <QDir>
#include <QGuiApplication>
#include <QTimer>
#include <QWindow>

#include "app/player/PlayerWindow.hpp"
#include "base/async/Clock.hpp"
#include "player/mpv/MPVPlaybackEngine.hpp"
#include "ui/TextConversion.hpp"

namespace pellora::app {

namespace {

using namespace std::chrono_literals;
using ui::PlayerBufferingStatus;

// A preparation that never completes: an hour's wait, then nothing worth playing.
asio::awaitable<base::Url> neverReady() {
    base::SteadyClock clock;
    co_await clock.sleep(3600s);
    co_return player::fileURL("/dev/null");
}

// Names match exactly, case included. An unknown one gives none, and request then uses the real
// source without a status feed.
std::optional<PlayerBufferingStatus> simulatedStatus(const QString& name) {
    if (name == u"findingPeers") return PlayerBufferingStatus::findingPeers();
    if (name == u"metadata") return PlayerBufferingStatus::fetchingMetadata();
    if (name == u"buffering") return PlayerBufferingStatus::buffering(12);
    if (name == u"ready") return PlayerBufferingStatus::ready();
    if (name == u"failed") {
        return PlayerBufferingStatus::failed(
            QStringLiteral("We couldn't find a healthy source for this episode. Try again, or pick another version."));
    }
    if (name == u"stalled") return PlayerBufferingStatus::stalled(QStringLiteral("Connection is slow. Still trying…"));
    return std::nullopt;
}

ui::Artwork placeholder(double hue, const char* symbol, std::int64_t variant) {
    return ui::Artwork::generated(
        ui::PlaceholderArt{.hue = hue, .symbol = QString::fromLatin1(symbol), .variant = variant});
}

}  // namespace

PlayerDebugLauncher::PlayerDebugLauncher(QStringList arguments) : m_arguments(std::move(arguments)) {
    quit = [] { QCoreApplication::quit(); };
}

std::optional<QString> PlayerDebugLauncher::argument(const QStringList& arguments, const QString& name) {
    // For "--play", the argument "--play=a.mkv" gives "a.mkv", and "--play=" gives an empty string
    // rather than none. The equals sign in the prefix keeps "--play" from matching
    // "--player-sim=ready".
    const QString joined = name + u'=';
    for (const QString& argument : arguments) {
        if (argument.startsWith(joined)) return argument.mid(joined.size());
    }
    // Reached only when no joined form exists anywhere: "--play a --play=b" gives "b". The
    // argument that follows is returned as it is, without a check of its form.
    const auto at = arguments.indexOf(name);
    if (at < 0 || at + 1 >= arguments.size()) return std::nullopt;
    return arguments.at(at + 1);
}

std::optional<base::Url> PlayerDebugLauncher::launchURL(const QStringList& arguments) {
    const auto value = argument(arguments, QStringLiteral("--play"));
    if (!value) return std::nullopt;
    const std::string text = ui::utf8(*value);
    if (auto url = base::Url::parse(text); url && url->isAbsolute() && url->lowercaseScheme() != "file") return url;
    QString path = *value;
    // Dropping one character keeps the slash, so "~/a.mkv" becomes the home folder followed by
    // "/a.mkv". A form such as "~name" is left alone.
    if (path == u"~" || path.startsWith(QStringLiteral("~/"))) path = QDir::homePath() + path.mid(1);
    std::error_code error;
    // The error_code overload reports failure instead of throwing, and the path is then used as
    // typed. Normalizing works on the text alone, so "/a/../b.mkv" becomes "/b.mkv" without
    // looking at symbolic links.
    auto absolute = std::filesystem::absolute(std::filesystem::path(ui::utf8(path)), error);
    return player::fileURL((error ? std::filesystem::path(ui::utf8(path)) : absolute).lexically_normal());
}

std::vector<ui::PlayerEpisode> PlayerDebugLauncher::sampleEpisodes() {
    static const char* const kTitles[] = {"Low Tide",    "Dust and Ashes", "The Long Way Round",
                                          "Night Shift", "Salt",           "Homecoming"};
    std::vector<ui::PlayerEpisode> episodes;
    // The bound must match the length of kTitles, which is indexed by n - 1. Hues run from 0.18
    // for the first episode to 0.83 for the sixth, and only the second has a buffered fraction.
    for (int n = 1; n <= 6; ++n) {
        episodes.push_back({
            .id = QStringLiteral("e") + QString::number(n),
            .title = QString::fromUtf8(kTitles[n - 1]),
            .subtitle = QStringLiteral("S1 · E") + QString::number(n),
            .artwork = placeholder(n * 0.13 + 0.05, "film", n),
            .bufferedFraction = n == 2 ? std::optional<double>(0.8) : std::nullopt,
        });
    }
    return episodes;
}

PlayerRequest PlayerDebugLauncher::request(const base::Url& url) {
    const auto sim = argument(m_arguments, QStringLiteral("--player-sim"));
    const auto start = argument(m_arguments, QStringLiteral("--player-start"));
    const auto title = argument(m_arguments, QStringLiteral("--player-title"));
    const bool withEpisodes = m_arguments.contains(QStringLiteral("--player-episodes"));

    PlayerMedia media{
        .title = title.value_or(QStringLiteral("Harbor Lights")),
        .subtitle = withEpisodes ? QStringLiteral("S1 · E1 · Low Tide") : QString(),
        .artwork = placeholder(0.58, "sailboat.fill", 2),
    };
    if (withEpisodes) {
        media.episodes = sampleEpisodes();
        media.currentEpisodeID = media.episodes.front().id;
    }
    std::optional<double> startAt;
    if (start && !start->isEmpty() && !start->front().isSpace() && !start->back().isSpace()) {
        bool ok = false;
        const double seconds = start->toDouble(&ok);
        if (ok) startAt = seconds;
    }
    auto source = PlayerSource::url(url);
    std::shared_ptr<PlayerStatusFeed> statusUpdates;
    if (const auto status = sim ? simulatedStatus(*sim) : std::nullopt) {
        auto [feed, producer] = PlayerStatusFeed::create();
        producer.push(*status);
        // Kept in the member because a local producer would end with this call. A later request
        // with a simulated status replaces it.
        m_statusProducer = std::move(producer);
        statusUpdates = std::make_shared<PlayerStatusFeed>(std::move(feed));
        // Only a stalled status goes with the real media; the other simulated ones, "ready"
        // included, get a source that waits in neverReady.
        if (*sim != u"stalled") source = PlayerSource::deferred([] { return neverReady(); });
    }
    PlayerRequest r = makePlayerRequest(std::move(media), std::move(source), startAt, std::move(statusUpdates));
    // Copies are captured instead of the launcher itself, so the callbacks do not depend on how
    // long it lives.
    auto log = this->log;
    auto quit = this->quit;
    r.onFinished = [log] { log(QStringLiteral("[player-debug] finished")); };
    r.onNextEpisode = [log](const ui::PlayerEpisode& episode) {
        log(QStringLiteral("[player-debug] next episode: ") + episode.id);
    };
    r.onClose = [quit](double) { quit(); };
    return r;
}

void PlayerDebugLauncher::launch(PlayerPresenting& presenter, const base::Url& url) {
    log(QStringLiteral("[player-debug] presenting ") + ui::qtext(url.decodedPath()));
    presenter.present(request(url));
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (!qobject_cast<PlayerWindow*>(window)) window->hide();
    }
    auto log = this->log;
    // With qApp as the context, the callback is dropped if the application object goes first. The
    // windows are listed afresh when the timer fires, since pointers taken now could be stale by
    // then.
    QTimer::singleShot(1500, qApp, [log] {
        for (QWindow* window : QGuiApplication::topLevelWindows()) {
            if (!qobject_cast<PlayerWindow*>(window)) continue;
            const QRect frame = window->frameGeometry();
            // A window with id 7 whose frame is 1280 by 720 at 100, 50 is logged as "window 7
            // {{100, 50}, {1280, 720}}". The size includes the window manager's frame.
            log(QStringLiteral("[player-debug] window %1 {{%2, %3}, {%4, %5}}")
                    .arg(window->winId())
                    .arg(frame.x())
                    .arg(frame.y())
                    .arg(frame.width())
                    .arg(frame.height()));
        }
    });
}

void PlayerDebugLauncher::writeLine(const QString& line) {
    // The newline is joined before encoding, so that the line goes out in one write; the flush
    // passes it on even if stderr has been given a buffer.
    const QByteArray bytes = (line + u'\n').toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stderr);
    std::fflush(stderr);
}

}  // namespace pellora::app
