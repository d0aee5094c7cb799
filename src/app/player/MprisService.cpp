/*
 * Publishes one player object on the bus and routes its calls to whichever session owns it. Two
 * adaptors on that object answer property reads from the published state and pass method calls to
 * command, which queues the owner's callback. Claiming, publishing and releasing change the
 * published state first and then announce it, since the adaptors do not signal changes themselves.
 * Owners are numbers from a counter that only grows, so an old number never becomes valid again.
 */
#include "app/player/MprisService.hpp"

#include <cmath>
#include <limits>

#include <QDBusAbstractAdaptor>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QMetaObject>
#include <QStringList>

namespace pellora::app {

namespace {

const QString kObjectPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kPlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
// The track id MPRIS reserves for "nothing is playing".
const QString kNoTrack = QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack");

// Converts seconds to the microseconds MPRIS uses, so 1.5 becomes 1500000. Values beyond the range
// are clamped first, because casting them to an integer would be undefined; NaN and infinities
// give 0.
qint64 microseconds(double seconds) {
    if (!std::isfinite(seconds)) return 0;
    const double us = std::round(seconds * 1e6);
    // The largest qint64 rounds up to 2^63 as a double, which no longer fits, so equality has to
    // be caught too.
    if (us >= static_cast<double>(std::numeric_limits<qint64>::max())) return std::numeric_limits<qint64>::max();
    if (us <= static_cast<double>(std::numeric_limits<qint64>::min())) return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(us);
}

QString statusText(const std::optional<NowPlayingInfo>& info) {
    if (!info) return QStringLiteral("Stopped");
    switch (info->status) {
        case NowPlayingInfo::Status::playing:
            return QStringLiteral("Playing");
        case NowPlayingInfo::Status::paused:
            return QStringLiteral("Paused");
        case NowPlayingInfo::Status::stopped:
            break;
    }
    return QStringLiteral("Stopped");
}

// No info gives an empty map; otherwise the track id and title are present and the rest only when
// known. The id has to be a valid object path and travel as one, and the artist as a list, because
// MPRIS defines them with those types.
QVariantMap metadata(const std::optional<NowPlayingInfo>& info) {
    QVariantMap map;
    if (!info) return map;
    const QString track = info->trackId.isEmpty() ? kNoTrack : info->trackId;
    map.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(track)));
    map.insert(QStringLiteral("xesam:title"), info->title);
    if (!info->artist.isEmpty()) map.insert(QStringLiteral("xesam:artist"), QStringList{info->artist});
    if (info->duration) map.insert(QStringLiteral("mpris:length"), microseconds(*info->duration));
    if (!info->artUrl.isEmpty()) map.insert(QStringLiteral("mpris:artUrl"), info->artUrl);
    return map;
}

}  // namespace

// org.mpris.MediaPlayer2: who we are. Nothing here changes.
class MprisRootAdaptor final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ canQuit)
    Q_PROPERTY(bool CanRaise READ canRaise)
    Q_PROPERTY(bool HasTrackList READ hasTrackList)
    Q_PROPERTY(QString Identity READ identity)
    Q_PROPERTY(QString DesktopEntry READ desktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ none)
    Q_PROPERTY(QStringList SupportedMimeTypes READ none)

public:
    explicit MprisRootAdaptor(QObject* parent) : QDBusAbstractAdaptor(parent) {}
    bool canQuit() const { return false; }
    bool canRaise() const { return false; }
    bool hasTrackList() const { return false; }
    QString identity() const { return QStringLiteral("Pellora"); }
    QString desktopEntry() const { return QStringLiteral("pellora"); }
    QStringList none() const { return {}; }

public Q_SLOTS:
    void Raise() {}
    void Quit() {}
};

// org.mpris.MediaPlayer2.Player: the current owner's item and its commands.
class MprisPlayerAdaptor final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(double Rate READ rate)
    Q_PROPERTY(QVariantMap Metadata READ metadataMap)
    Q_PROPERTY(double Volume READ volume)
    Q_PROPERTY(qlonglong Position READ position)
    Q_PROPERTY(double MinimumRate READ minimumRate)
    Q_PROPERTY(double MaximumRate READ maximumRate)
    Q_PROPERTY(bool CanGoNext READ canGoNext)
    Q_PROPERTY(bool CanGoPrevious READ canGoPrevious)
    Q_PROPERTY(bool CanPlay READ enabled)
    Q_PROPERTY(bool CanPause READ enabled)
    Q_PROPERTY(bool CanSeek READ enabled)
    Q_PROPERTY(bool CanControl READ canControl)

public:
    MprisPlayerAdaptor(QObject* parent, MprisService& service) : QDBusAbstractAdaptor(parent), m_service(service) {}

    QString playbackStatus() const { return statusText(m_service.published().info); }
    double rate() const {
        const auto& info = m_service.published().info;
        return info ? info->rate : 0;
    }
    QVariantMap metadataMap() const { return metadata(m_service.published().info); }
    double volume() const { return 1.0; }
    qlonglong position() const { return m_service.positionMicroseconds(); }
    double minimumRate() const { return 0; }
    double maximumRate() const { return 4; }
    bool canGoNext() const { return m_service.published().commandsEnabled && m_service.published().canGoNext; }
    bool canGoPrevious() const { return false; }
    // One flag stands behind CanPlay, CanPause and CanSeek, so they change together when the
    // service is claimed or released.
    bool enabled() const { return m_service.published().commandsEnabled; }
    bool canControl() const { return true; }

public Q_SLOTS:
    void Play() { m_service.command(QStringLiteral("Play")); }
    void Pause() { m_service.command(QStringLiteral("Pause")); }
    void PlayPause() { m_service.command(QStringLiteral("PlayPause")); }
    // Owners have no stop command, so Stop pauses.
    void Stop() { m_service.command(QStringLiteral("Pause")); }
    void Next() { m_service.command(QStringLiteral("Next")); }
    void Previous() {}
    // Offsets arrive in microseconds and may be negative: -5000000 asks the owner to seek by -5
    // seconds.
    void Seek(qlonglong offset) { m_service.command(QStringLiteral("Seek"), static_cast<double>(offset) / 1e6); }
    void SetPosition(const QDBusObjectPath& trackId, qlonglong position) {
        m_service.command(QStringLiteral("SetPosition"), static_cast<double>(position) / 1e6, trackId.path());
    }
    void OpenUri(const QString&) {}

Q_SIGNALS:
    // Declared so that the interface describes it; MprisService::seeked builds and sends the
    // signal message itself.
    void Seeked(qlonglong position);

private:
    MprisService& m_service;
};

MprisService& MprisService::shared() {
    // Created on first use and never deleted, so the destructor does not run for this instance;
    // the bus drops the name when the connection closes.
    static MprisService* service = new MprisService(QDBusConnection::sessionBus());
    return *service;
}

MprisService::MprisService(QDBusConnection bus, QString serviceName)
    : m_bus(std::move(bus)), m_serviceName(std::move(serviceName)), m_published(std::make_unique<Published>()) {
    // The published state already exists at this point, so claiming and publishing still work
    // without a bus and merely send nothing.
    if (!m_bus.isConnected()) return;
    m_object = new QObject(this);
    new MprisRootAdaptor(m_object);
    new MprisPlayerAdaptor(m_object, *this);
    // The object goes up before the name, so a client that sees the name appear finds the player
    // behind it. If the object cannot be registered, the name is not requested.
    m_registered = m_bus.registerObject(kObjectPath, m_object, QDBusConnection::ExportAdaptors) &&
                   m_bus.registerService(m_serviceName);
}

MprisService::~MprisService() {
    if (m_registered) {
        m_bus.unregisterService(m_serviceName);
        m_bus.unregisterObject(kObjectPath);
    }
}

// Takes over without telling the previous owner: if 1 held the service and this returns 2, later
// calls with 1 do nothing. Counting starts at 1 because 0 stands for no owner.
MprisService::Owner MprisService::claim(NowPlayingCommands commands, bool canGoNext) {
    m_owner = ++m_lastOwner;
    m_commands = std::move(commands);
    m_published->info.reset();
    m_published->commandsEnabled = true;
    m_published->canGoNext = canGoNext;
    // Clients see Stopped and empty metadata until the new owner publishes.
    changed(playerProperties());
    return m_owner;
}

void MprisService::publish(Owner owner, const NowPlayingInfo& info) {
    if (!isOwner(owner)) return;
    // Every field counts in the comparison, position included, so only an exact repeat stays
    // silent.
    if (m_published->info == info) return;
    m_published->info = info;
    changed(playerProperties());
}

void MprisService::seeked(Owner owner, double position) {
    if (!isOwner(owner) || !m_registered) return;
    auto signal = QDBusMessage::createSignal(kObjectPath, kPlayerInterface, QStringLiteral("Seeked"));
    signal << microseconds(position);
    m_bus.send(signal);
}

// Dropping the commands also lets go of whatever the session's callbacks captured. A command
// queued earlier finds its owner gone and does nothing.
void MprisService::release(Owner owner) {
    if (!isOwner(owner)) return;
    m_owner = 0;
    m_commands = {};
    m_published->info.reset();
    m_published->commandsEnabled = false;
    m_published->canGoNext = false;
    changed(playerProperties());
}

// Prefers the owner's live position, since the published one is only as fresh as the last
// publication; that one serves when there is no position callback, and 0 when nothing is
// published.
qint64 MprisService::positionMicroseconds() const {
    if (m_owner != 0 && m_commands.position) return microseconds(m_commands.position());
    return m_published->info ? microseconds(m_published->info->position) : 0;
}

// The argument is in seconds: an offset for Seek, an absolute position for SetPosition, unused by
// the others. An unknown name does nothing.
void MprisService::command(const QString& name, double argument, const QString& trackId) {
    if (m_owner == 0) return;
    // The call's reply goes out first; the action runs on a later turn of the event loop, and
    // only if the owner that was asked is still the owner then.
    const Owner asked = m_owner;
    // The queued connection is what defers the action; the default one would run it at once on
    // this thread. With this as context, the call is dropped if the service is destroyed first.
    QMetaObject::invokeMethod(
        this,
        [this, asked, name, argument, trackId] {
            if (!isOwner(asked)) return;
            const NowPlayingCommands& c = m_commands;
            if (name == u"Play") {
                if (c.play) c.play();
            } else if (name == u"Pause") {
                if (c.pause) c.pause();
            } else if (name == u"PlayPause") {
                if (c.togglePause) c.togglePause();
            } else if (name == u"Next") {
                // Checked again here because clients may call Next whatever CanGoNext says.
                if (m_published->canGoNext && c.next) c.next();
            } else if (name == u"Seek") {
                if (c.seekBy) c.seekBy(argument);
            } else if (name == u"SetPosition") {
                // A position for another item than the one shown is stale: MPRIS asks players to
                // ignore such a request.
                const auto& info = m_published->info;
                // Uses the same fallback as metadata, so a client sending back the id it was shown
                // matches even when the item has none of its own.
                const QString current = info && !info->trackId.isEmpty() ? info->trackId : kNoTrack;
                if (trackId == current && argument >= 0 && c.setPosition) c.setPosition(argument);
            }
        },
        Qt::QueuedConnection);
}

// Holds the properties that can change with the owner or its item, computed as the adaptor's
// getters do; keep the two in step. Position is left out: clients read it when they need it and
// learn of jumps through Seeked.
QVariantMap MprisService::playerProperties() const {
    const auto& p = *m_published;
    return {
        {QStringLiteral("PlaybackStatus"), statusText(p.info)},
        {QStringLiteral("Rate"), p.info ? p.info->rate : 0.0},
        {QStringLiteral("Metadata"), metadata(p.info)},
        {QStringLiteral("CanGoNext"), p.commandsEnabled && p.canGoNext},
        {QStringLiteral("CanPlay"), p.commandsEnabled},
        {QStringLiteral("CanPause"), p.commandsEnabled},
        {QStringLiteral("CanSeek"), p.commandsEnabled},
    };
}

void MprisService::changed(const QVariantMap& properties) {
    if (!m_registered) return;
    auto signal = QDBusMessage::createSignal(kObjectPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                             QStringLiteral("PropertiesChanged"));
    // The last argument lists properties changed without a value; it is empty because every new
    // value is sent along.
    signal << kPlayerInterface << properties << QStringList();
    m_bus.send(signal);
}

}  // namespace pellora::app

#include "MprisService.moc"
