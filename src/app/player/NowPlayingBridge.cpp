#include "app/player/NowPlayingBridge.hpp"

#include <thread>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMetaObject>
#include <QUrl>

#include <asio/strand.hpp>

#include "app/player/PlayerSession.hpp"
#include "ui/MainExecutor.hpp"
#include "ui/images/ImagePipeline.hpp"

namespace pellora::app {

namespace {

// The folder for the image the media controls read: the user's runtime folder, else the cache.
QString artworkFolder() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return runtime.isEmpty() ? QDir::tempPath() : runtime;
}

asio::awaitable<void> loadArtwork(std::weak_ptr<NowPlayingBridge*> self, QUrl url, QString file) {
    auto image = co_await ui::ImagePipeline::shared().image(url, QSizeF(600, 600));
    if (!image || self.expired()) co_return;
    // Encoding and writing the file stays off the main thread; the answer comes back to it.
    std::thread([self = std::move(self), image = std::move(*image), file]() mutable {
        const bool saved = image.save(file, "PNG");
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, file, saved] {
                auto bridge = self.lock();
                if (!bridge || !saved) return;
                (*bridge)->artworkSaved();
            },
            Qt::QueuedConnection);
    }).detach();
}

}  // namespace

NowPlayingInfo::Status nowPlayingStatus(const player::PlaybackState& state) {
    using Kind = player::PlaybackState::Kind;
    switch (state.kind()) {
        case Kind::idle:
        case Kind::ended:
            return NowPlayingInfo::Status::stopped;
        case Kind::paused:
            return NowPlayingInfo::Status::paused;
        case Kind::failed:
        case Kind::loading:
        case Kind::buffering:
        case Kind::playing:
            break;
    }
    return NowPlayingInfo::Status::playing;
}

NowPlayingBridge::NowPlayingBridge(MprisService* service)
    : m_service(service), m_self(std::make_shared<NowPlayingBridge*>(this)) {}

NowPlayingBridge::~NowPlayingBridge() {
    m_self.reset();
    if (m_artworkTask.valid()) m_artworkTask.cancel();
    if (!m_artFile.isEmpty()) QFile::remove(m_artFile);
}

void NowPlayingBridge::attach(const std::shared_ptr<PlayerSession>& session) {
    if (m_attached) return;
    m_attached = true;
    m_session = session;
    m_trackId = QStringLiteral("/org/pellora/Pellora/track/") + session->id().toString(QUuid::Id128);
    if (!m_service) return;
    const std::weak_ptr<PlayerSession> weak = session;
    NowPlayingCommands commands{
        .play =
            [weak] {
                auto s = weak.lock();
                if (!s) return;
                if (s->engine()) s->engine()->play();
                s->showControls(true);
            },
        .pause =
            [weak] {
                auto s = weak.lock();
                if (s && s->engine()) s->engine()->pause();
            },
        .togglePause =
            [weak] {
                auto s = weak.lock();
                if (!s) return;
                if (s->engine()) s->engine()->togglePause();
                s->showControls(true);
            },
        .next =
            [weak] {
                if (auto s = weak.lock()) s->playNextNow();
            },
        .seekBy =
            [weak](double seconds) {
                if (auto s = weak.lock()) s->seekBy(seconds);
            },
        .setPosition =
            [weak](double seconds) {
                auto s = weak.lock();
                if (!s || !s->canSeek()) return;
                if (s->engine()) s->engine()->seekTo(seconds, true);
                s->reportPosition(true, seconds);
                if (s->nowPlaying()) s->nowPlaying()->update(seconds);
                s->showControls(true);
            },
        .position =
            [weak] {
                auto s = weak.lock();
                return s ? s->snapshot().position : 0.0;
            },
    };
    m_owner = m_service->claim(std::move(commands), session->nextEpisode().has_value());
    const auto& artwork = session->request().artwork;
    if (artwork && artwork->isRemote()) {
        const QString file = QDir(artworkFolder())
                                 .filePath(QStringLiteral("pellora-now-playing-") +
                                           session->id().toString(QUuid::Id128) + QStringLiteral(".png"));
        m_artFile = file;
        m_artworkTask = base::spawnTask(asio::make_strand(ui::mainExecutor()),
                                        loadArtwork(std::weak_ptr<NowPlayingBridge*>(m_self), *artwork->url(), file));
    }
}

void NowPlayingBridge::update(std::optional<double> position) {
    if (!m_attached || !m_service) return;
    auto session = m_session.lock();
    if (!session) return;
    const auto& snapshot = session->snapshot();
    NowPlayingInfo info;
    info.title = session->request().title;
    info.artist = session->request().subtitle;
    info.duration = snapshot.duration;
    info.position = position.value_or(snapshot.position);
    info.status = nowPlayingStatus(snapshot.state);
    info.rate = snapshot.state == player::PlaybackState::playing() ? snapshot.speed : 0;
    if (m_artSaved) info.artUrl = QUrl::fromLocalFile(m_artFile).toString();
    info.trackId = m_trackId;
    m_service->publish(m_owner, info);
    if (position) m_service->seeked(m_owner, *position);
}

void NowPlayingBridge::artworkSaved() {
    if (!m_attached) return;
    m_artSaved = true;
    update();
}

void NowPlayingBridge::detach() {
    if (!m_attached) return;
    m_attached = false;
    if (m_artworkTask.valid()) m_artworkTask.cancel();
    if (m_service) m_service->release(m_owner);
}

}  // namespace pellora::app
