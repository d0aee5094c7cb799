#pragma once
// A private D-Bus session daemon for one test, and programs run against it while the test's own
// event loop keeps answering the bus (the service under test lives in the test process).

#include <chrono>
#include <functional>
#include <memory>

#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace pellora::test {

class PrivateSessionBus {
public:
    // Unavailable (the test skips) without dbus-daemon.
    static bool available();
    PrivateSessionBus();
    ~PrivateSessionBus();

    const QString& address() const { return m_address; }
    // A new connection to the bus (each name makes a separate client).
    QDBusConnection connect(const QString& name);

    struct Result {
        int status = -1;
        QString output;
    };
    // Runs `program` with the bus as its session bus, serving this process's events meanwhile.
    Result run(const QString& program, const QStringList& arguments);

private:
    QProcess m_daemon;
    QString m_address;
    QStringList m_connections;
};

// Serves the event loop until `done` holds or `bound` passes; returns `done()`.
bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds bound = std::chrono::seconds(10));

}  // namespace pellora::test
