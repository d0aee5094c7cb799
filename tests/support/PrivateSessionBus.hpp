#pragma once
// A private D-Bus session daemon for one test, programs run against it while the test's own event
// loop keeps answering the bus (the service under test lives in the test process), and
// python3-dbusmock services on it standing in for the desktop's.

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace pellora::test {

class PrivateSessionBus {
public:
    // Unavailable (the test skips) without dbus-daemon.
    static bool available();
    // Whether python3-dbusmock is installed for startMock.
    static bool mockAvailable();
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

    // Starts python3-dbusmock with a template (a file path or one of its own) and JSON parameters,
    // and returns once the template's service owns `busName`; false if it never does. The mock
    // lives until the bus does.
    bool startMock(const QString& templatePath, const QString& busName, const QString& parameters = {});

private:
    // The daemon's own runtime folder: the accessibility bus it starts puts its socket there, not
    // in a folder every test of the machine shares, where another test's bus, ended, leaves a dead
    // socket that a program then fails to join.
    QTemporaryDir m_runtime;
    QProcess m_daemon;
    std::vector<std::unique_ptr<QProcess>> m_mocks;
    QString m_address;
    QStringList m_connections;
};

// Serves the event loop until `done` holds or `bound` passes; returns `done()`.
bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds bound = std::chrono::seconds(10));

}  // namespace pellora::test
