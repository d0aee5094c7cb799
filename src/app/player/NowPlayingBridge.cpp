/*
 * Attaching stores the subject, claims the service and, for remote artwork, starts a coroutine
 * that fetches the image, writes it as PNG on a worker and reports back through artworkSaved. Each
 * update reads a fresh snapshot, translates its state and publishes it under the owner token the
 * claim returned. The coroutine holds the bridge only weakly, so the destructor cuts it off by
 * dropping m_self. Updates before attach or after detach do nothing.
 */
#include "app/player/NowPlayingBridge.hpp"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QUrl>

#include <asio/strand.hpp>

#include "base/XdgFolders.hpp"
#include "base/async/Offload.hpp"
#include "base/async/WorkerPool.hpp"
#include "ui/MainExecutor.hpp"
#include "ui/TextConversion.hpp"
#include "ui/images/ImagePipeline.hpp"

namespace pellora::app {

namespace {

// The folder for the image the media controls read: the user's runtime folder, else the cache.
QString artworkFolder() {
    const auto runtime = base::xdgRuntimeFolder();
    return runtime ? ui::qtext(runtime->string()) : QDir::tempPath();
}

asio::any_io_executor artworkWriter() {
    // Built on first use and shared by the bridges that are given no executor; its single thread
    // writes their images one after another.
    static base::WorkerPool pool("pellora.nowplay", 1);
    return pool.executor();
}

asio::awaitable<void> loadArtwork(std::weak_ptr<NowPlayingBridge*> self, asio::any_io_executor files, QUrl url,
                                  QString file) {
    auto image = co_await ui::ImagePipeline::shared().image(url, QSizeF(600, 600));
    // A failed load and a bridge that went during the wait both end here; this load has written no
    // file yet, so there is nothing to remove.
    if (!image || self.expired()) co_return;
    // The closure owns the image and a copy of the path, so the worker touches nothing of the
    // bridge.
    auto save = [image = std::move(*image), file] { return image.save(file, "PNG"); };
    const bool saved = co_await base::runOffloaded(files, std::move(save));
    auto bridge = self.lock();
    if (!bridge) {
        // The bridge went while the file was written: nothing will remove it later.
        if (saved) QFile::remove(file);
        co_return;
    }
    if (saved) (*bridge)->artworkSaved();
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

NowPlayingBridge::NowPlayingBridge(MprisService* service, std::optional<asio::any_io_executor> files)
    : m_service(service),
      m_files(files ? std::move(*files) : artworkWriter()),
      m_self(std::make_shared<NowPlayingBridge*>(this)) {}

NowPlayingBridge::~NowPlayingBridge() {
    // Dropped first, so that a load resuming later finds the bridge gone and removes its own file;
    // the removal below covers a file written before this point.
    m_self.reset();
    if (m_artworkTask.valid()) m_artworkTask.cancel();
    if (!m_artFile.isEmpty()) QFile::remove(m_artFile);
}

void NowPlayingBridge::attach(NowPlayingSubject subject) {
    // While attached, another subject is ignored; the first one stays until detach.
    if (m_attached) return;
    m_attached = true;
    m_subject = std::move(subject);
    if (!m_service) return;
    m_owner = m_service->claim(m_subject.commands, m_subject.canGoNext);
    const auto& artwork = m_subject.artwork;
    if (artwork && artwork->isRemote()) {
        m_artFile =
            QDir(artworkFolder())
                .filePath(QStringLiteral("pellora-now-playing-") + m_subject.artworkKey + QStringLiteral(".png"));
        // The strand runs on the main executor, so the coroutine resumes where it may touch the
        // bridge, and only the save goes to m_files.
        m_artworkTask =
            base::spawnTask(asio::make_strand(ui::mainExecutor()),
                            loadArtwork(std::weak_ptr<NowPlayingBridge*>(m_self), m_files, *artwork->url(), m_artFile));
    }
}

void NowPlayingBridge::update(std::optional<double> position) {
    if (!m_attached || !m_service || !m_subject.snapshot) return;
    const auto current = m_subject.snapshot();
    if (!current) return;
    const auto& snapshot = *current;
    NowPlayingInfo info;
    info.title = m_subject.title;
    info.artist = m_subject.artist;
    info.duration = snapshot.duration;
    info.position = position.value_or(snapshot.position);
    info.status = nowPlayingStatus(snapshot.state);
    // Loading and buffering are published as playing but with rate 0: at speed 1.5, playback gives
    // 1.5 and buffering gives 0.
    info.rate = snapshot.state == player::PlaybackState::playing() ? snapshot.speed : 0;
    if (m_artSaved) info.artUrl = QUrl::fromLocalFile(m_artFile).toString();
    info.trackId = m_subject.trackId;
    m_service->publish(m_owner, info);
    // Sent after the publication, so the information already holds the new position when the seek
    // is announced.
    if (position) m_service->seeked(m_owner, *position);
}

void NowPlayingBridge::artworkSaved() {
    // A write that ends after detach is not published; the destructor still removes the file.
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
