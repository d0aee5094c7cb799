/*
 * Starts a dbus-daemon, reads its address from its standard output and passes that address to Qt
 * connections, child programs and Python mock services. Waits for a program to end or a mock to
 * claim its name go through one pumping loop, which keeps this process answering bus calls
 * meanwhile. The constructor must have obtained an address before the other operations can reach
 * the bus.
 */
#include "support/PrivateSessionBus.hpp"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcessEnvironment>

#include "ui/MainExecutor.hpp"

namespace pellora::test {

bool PrivateSessionBus::available() { return QFile::exists(QStringLiteral("/usr/bin/dbus-daemon")); }

bool PrivateSessionBus::mockAvailable() {
    return QFile::exists(QStringLiteral("/usr/lib/python3/dist-packages/dbusmock/__init__.py"));
}

PrivateSessionBus::PrivateSessionBus() {
    // Failures here do not throw: the constructor returns early and the address stays empty.
    if (!m_runtime.isValid()) return;
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
    m_daemon.setProcessEnvironment(environment);
    m_daemon.start(QStringLiteral("/usr/bin/dbus-daemon"),
                   {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    if (!m_daemon.waitForStarted(10000)) return;
    QByteArray line;
    QElapsedTimer timer;
    timer.start();
    // The address may arrive in pieces, so output is gathered until a newline shows the line is
    // whole. Each wait lasts at most a second, which lets the ten-second limit be checked between
    // them.
    while (!line.contains('\n') && timer.elapsed() < 10000) {
        m_daemon.waitForReadyRead(1000);
        line += m_daemon.readAllStandardOutput();
    }
    m_address = QString::fromUtf8(line.trimmed());
}

PrivateSessionBus::~PrivateSessionBus() {
    // Clients go first and the daemon last, so the mocks are asked to end while their bus is still
    // up.
    for (const auto& name : m_connections) QDBusConnection::disconnectFromBus(name);
    for (const auto& mock : m_mocks) {
        mock->terminate();
        mock->waitForFinished(5000);
    }
    m_daemon.terminate();
    m_daemon.waitForFinished(5000);
}

QDBusConnection PrivateSessionBus::connect(const QString& name) {
    m_connections.append(name);
    return QDBusConnection::connectToBus(m_address, name);
}

// A status of -1 covers a program that did not start, one that crashed and one killed after 20
// seconds. Only standard output is returned, trimmed at both ends.
PrivateSessionBus::Result PrivateSessionBus::run(const QString& program, const QStringList& arguments) {
    QProcess process;
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    Result result;
    if (!process.waitForStarted(10000)) return result;
    // Pumping replaces a blocking waitForFinished, under which a program calling a service in this
    // process would wait for a reply that could not be sent.
    pumpUntil([&] { return process.state() == QProcess::NotRunning; }, std::chrono::seconds(20));
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(5000);
        return result;
    }
    result.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.output = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    return result;
}

bool PrivateSessionBus::startMock(const QString& templatePath, const QString& busName, const QString& parameters) {
    // The process is stored before it starts, so the destructor also ends a mock whose start-up
    // failed or timed out.
    auto& mock = m_mocks.emplace_back(std::make_unique<QProcess>());
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
    mock->setProcessEnvironment(environment);
    mock->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList arguments = {QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--session"),
                             QStringLiteral("--template"), templatePath};
    if (!parameters.isEmpty()) arguments << QStringLiteral("--parameters") << parameters;
    mock->start(QStringLiteral("/usr/bin/python3"), arguments);
    if (!mock->waitForStarted(10000)) return false;
    // The count includes the mock just added, so the first watcher is mock-watch-1 and each later
    // mock gets a connection name of its own.
    const QString watcherName = QStringLiteral("mock-watch-%1").arg(m_mocks.size());
    QDBusConnection watcher = connect(watcherName);
    const auto owned = [&] { return watcher.interface()->isServiceRegistered(busName).value(); };
    // Also stops when the mock exits, so a bad template or missing module fails promptly instead
    // of using up the 30 seconds.
    pumpUntil([&] { return mock->state() == QProcess::NotRunning || owned(); }, std::chrono::seconds(30));
    return mock->state() != QProcess::NotRunning && owned();
}

bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds bound) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < bound.count()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
        ui::MainContext::drain();
    }
    // Tested once more, so a condition met during the last round counts even if the bound has
    // passed.
    return done();
}

}  // namespace pellora::test
