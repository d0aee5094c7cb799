#pragma once
// The process's one MPRIS2 media-player service ("org.mpris.MediaPlayer2.pellora" on the session
// bus): what plays (title, artist, length, artwork, position, status and rate) for the desktop's
// media controls, and the remote commands (play, pause, play-pause, seek, set position, next) they
// send back. Player sessions come and go, so the service has one owner at a time: claiming it makes
// a new owner, and only the current owner's publications and release count, so a replaced session
// letting go never clears its successor. Method calls are answered at once; the owner's command
// runs afterwards, on the main thread. Without a bus it does nothing. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include <QDBusConnection>
#include <QObject>
#include <QString>

namespace pellora::app {

// What the desktop shows for the current owner.
struct NowPlayingInfo {
    enum class Status { playing, paused, stopped };

    QString title;
    QString artist;                  // empty: none published
    std::optional<double> duration;  // seconds
    double position = 0;             // seconds
    double rate = 0;
    Status status = Status::stopped;
    QString artUrl;   // a file URL, or empty
    QString trackId;  // a D-Bus object path naming the current item

    friend bool operator==(const NowPlayingInfo&, const NowPlayingInfo&) = default;
};

// The owner's answers to the remote commands; absent ones are ignored.
struct NowPlayingCommands {
    std::function<void()> play;
    std::function<void()> pause;
    std::function<void()> togglePause;
    std::function<void()> next;
    std::function<void(double seconds)> seekBy;
    std::function<void(double seconds)> setPosition;
    // The live position in seconds, read whenever a client asks for it.
    std::function<double()> position;
};

class MprisService final : public QObject {
    Q_OBJECT

public:
    using Owner = std::uint64_t;

    // The process's service on the session bus.
    static MprisService& shared();
    // A service on `bus` under `serviceName` (tests use a private bus).
    explicit MprisService(QDBusConnection bus, QString serviceName = QStringLiteral("org.mpris.MediaPlayer2.pellora"));
    ~MprisService() override;

    // Makes a new owner with its commands enabled (next only when `canGoNext`), nothing published.
    Owner claim(NowPlayingCommands commands, bool canGoNext);
    // Replaces what is shown, when `owner` is still the owner.
    void publish(Owner owner, const NowPlayingInfo& info);
    // Tells clients that the position jumped.
    void seeked(Owner owner, double position);
    // When `owner` is still the owner: clears what is shown, reports stopped, disables the commands.
    void release(Owner owner);
    bool isOwner(Owner owner) const { return owner != 0 && owner == m_owner; }

    bool isRegistered() const { return m_registered; }
    const QString& serviceName() const { return m_serviceName; }

    // Read by the bus adaptors.
    struct Published;
    const Published& published() const { return *m_published; }
    qint64 positionMicroseconds() const;
    void command(const QString& name, double argument = 0, const QString& trackId = {});

private:
    void changed(const QVariantMap& properties);
    QVariantMap playerProperties() const;

    QDBusConnection m_bus;
    QString m_serviceName;
    bool m_registered = false;
    Owner m_owner = 0;
    Owner m_lastOwner = 0;
    NowPlayingCommands m_commands;
    std::unique_ptr<Published> m_published;
    QObject* m_object = nullptr;
};

struct MprisService::Published {
    std::optional<NowPlayingInfo> info;
    bool commandsEnabled = false;
    bool canGoNext = false;
};

}  // namespace pellora::app
