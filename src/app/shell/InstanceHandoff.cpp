/*
 * Settles which launch owns a profile and passes the arguments of the others to it over a local
 * socket. claimProfile alternates between taking the lock and handArgumentsOver, which sends one
 * message and waits for a fixed answer. InstanceListener, at the other end, reads the message,
 * answers and emits argumentsReceived. The sender makes system calls under one deadline, while the
 * listener works from Qt's event loop, so encode and accept have to agree on the message's form.
 */
#include "app/shell/InstanceHandoff.hpp"

#include <cerrno>
#include <cstring>
#include <thread>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>

#include "app/player/PlayerDebugLauncher.hpp"
#include "base/Digest.hpp"
#include "base/Files.hpp"
#include "ui/TextConversion.hpp"

namespace pellora::app {

namespace {

using Clock = std::chrono::steady_clock;

// A message: the payload's length in decimal and a newline, then each argument followed by a NUL.
// The answer is "ok\n".
constexpr char kAnswer[] = "ok\n";

// The arguments "a" and "bc" give the length 5, a newline, then a, NUL, b, c, NUL: the terminators
// count, the length line doesn't. Ending each argument with a NUL, rather than separating them,
// keeps an empty last argument apart from no argument.
std::string encode(const std::vector<std::string>& arguments) {
    std::string payload;
    for (const std::string& argument : arguments) {
        payload += argument;
        payload += '\0';
    }
    return std::to_string(payload.size()) + '\n' + payload;
}

// Never negative, because poll takes a negative timeout as "wait forever". At 0 poll still looks
// once without waiting.
int remainingMilliseconds(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// The time left is worked out anew on each turn, so signals that interrupt poll can't stretch the
// deadline. True also covers a hang-up or an error on the socket, which the send or recv that
// follows then reports.
bool waitFor(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        pollfd entry{fd, events, 0};
        const int ready = ::poll(&entry, 1, remainingMilliseconds(deadline));
        if (ready > 0) return true;
        if (ready == 0 || errno != EINTR) return false;
    }
}

}  // namespace

std::optional<std::filesystem::path> handoffSocketPath(const std::filesystem::path& dataFolder,
                                                       const std::optional<std::filesystem::path>& runtimeFolder) {
    const auto fits = [](const std::filesystem::path& path) {
        // Strictly less, to leave room for the closing NUL: with Linux's 108 bytes a path may have
        // 107.
        return path.string().size() < sizeof(sockaddr_un{}.sun_path);
    };
    if (runtimeFolder) {
        std::error_code error;
        // The resolved form gives a profile the same socket name when it is reached through a
        // symbolic link. If resolving fails, the path is hashed as given.
        const auto canonical = std::filesystem::weakly_canonical(dataFolder, error);
        const std::string digest = base::sha256Hex((error ? dataFolder : canonical).string());
        // Sixteen digits of the digest keep the name at a fixed length, however deep the data
        // folder lies.
        const auto path = *runtimeFolder / ("pellora-" + digest.substr(0, 16) + ".socket");
        if (fits(path)) return path;
    }
    const auto path = dataFolder / "pellora.socket";
    if (fits(path)) return path;
    return std::nullopt;
}

std::vector<std::string> handoffArguments(const std::vector<std::string>& arguments) {
    // The launcher is handed a list that starts with a program name, which these arguments lack.
    QStringList all{QStringLiteral("pellora")};
    for (const std::string& argument : arguments) all.push_back(ui::qtext(argument));
    const auto url = PlayerDebugLauncher::launchURL(all);
    if (!url) return arguments;
    std::vector<std::string> out;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        // Both spellings, `--play=x` and `--play x`, are taken out, and one `--play` with the
        // resolved address goes to the end. Launched in /films, `--play a.mkv -demoSwarm true`
        // becomes `-demoSwarm true --play /films/a.mkv`.
        if (arguments[i].starts_with("--play=")) continue;
        if (arguments[i] == "--play") {
            ++i;
            continue;
        }
        out.push_back(arguments[i]);
    }
    out.push_back("--play");
    // A file goes over as a decoded path, so "%20" becomes a space; other addresses stay in URL
    // form.
    out.push_back(url->lowercaseScheme() == "file" ? url->decodedPath() : url->toString());
    return out;
}

bool handArgumentsOver(const std::filesystem::path& socket, const std::vector<std::string>& arguments,
                       std::chrono::milliseconds bound) {
    const auto deadline = Clock::now() + bound;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string name = socket.string();
    // The copy below includes the closing NUL, so a name that fills the array exactly is refused
    // as well.
    if (name.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, name.c_str(), name.size() + 1);

    const base::FileDescriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd) return false;
    // A missing socket file, or one nobody listens on, fails here; claimProfile then tries the
    // lock again.
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return false;

    const std::string message = encode(arguments);
    std::size_t sent = 0;
    while (sent < message.size()) {
        if (!waitFor(fd.get(), POLLOUT, deadline)) return false;
        // Without MSG_NOSIGNAL, a listener that goes away in mid-message would end this launch
        // with SIGPIPE. A send may take only part of the message, hence the running offset.
        const ssize_t wrote = ::send(fd.get(), message.data() + sent, message.size() - sent, MSG_NOSIGNAL);
        if (wrote < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return false;
        }
        sent += static_cast<std::size_t>(wrote);
    }
    std::string answer;
    // The answer may come in pieces, so it is gathered until its three bytes are there. A
    // connection closed before that makes recv return 0 and counts as not handed over.
    while (answer.size() < std::strlen(kAnswer)) {
        if (!waitFor(fd.get(), POLLIN, deadline)) return false;
        char buffer[8];
        const ssize_t got = ::recv(fd.get(), buffer, sizeof buffer, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        answer.append(buffer, static_cast<std::size_t>(got));
    }
    return answer == kAnswer;
}

ProfileClaim claimProfile(const std::filesystem::path& dataFolder, const std::optional<std::filesystem::path>& socket,
                          const std::vector<std::string>& arguments, std::chrono::milliseconds bound) {
    const auto deadline = Clock::now() + bound;
    const std::vector<std::string> message = handoffArguments(arguments);
    for (;;) {
        // Trying the lock first on each turn lets this launch become the profile's program as soon
        // as the former holder has ended.
        if (auto lock = base::ProfileLock::acquire(dataFolder)) return ProfileClaim{.lock = std::move(lock)};
        if (socket && handArgumentsOver(*socket, message, std::chrono::milliseconds(remainingMilliseconds(deadline))))
            return ProfileClaim{.handedOver = true};
        // Checked after both attempts, so even a bound of zero gets one try.
        if (Clock::now() >= deadline) return {};
        // The holder is starting (not listening yet) or ending (its lock soon free).
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

InstanceListener::InstanceListener(QObject* parent) : QObject(parent) {}

InstanceListener::~InstanceListener() { close(); }

bool InstanceListener::listen(const std::filesystem::path& socket) {
    close();
    m_server = new QLocalServer(this);
    // Has to be set before listen, which creates the socket with these rights.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    const QString name = ui::qtext(socket.string());
    // Only the lock's holder listens, so a socket file there is a leftover of one that ended.
    QLocalServer::removeServer(name);
    if (!m_server->listen(name)) {
        qWarning("Pellora can't hear later launches at %s: %s", qPrintable(name), qPrintable(m_server->errorString()));
        delete m_server;
        m_server = nullptr;
        return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, &InstanceListener::accept);
    return true;
}

void InstanceListener::close() {
    if (!m_server) return;
    // Read before closing, as close() clears the name.
    const QString name = m_server->fullServerName();
    m_server->close();
    QLocalServer::removeServer(name);
    delete m_server;
    m_server = nullptr;
}

void InstanceListener::accept() {
    while (QLocalSocket* connection = m_server ? m_server->nextPendingConnection() : nullptr) {
        // Qt makes the connection a child of the server; taking it over lets a message under way
        // outlive close().
        connection->setParent(this);
        // A launch that never finishes its message is dropped when it goes; the buffer is bounded.
        connect(connection, &QLocalSocket::disconnected, connection, &QObject::deleteLater);
        connect(connection, &QLocalSocket::readyRead, this, [this, connection = QPointer<QLocalSocket>(connection)] {
            if (!connection) return;
            // Peeking leaves the bytes in place, so an incomplete message is parsed from its start
            // again at the next readyRead. The 32 extra bytes leave room for the length line.
            const QByteArray buffer = connection->peek(kMaxMessageBytes + 32);
            const qsizetype newline = buffer.indexOf('\n');
            if (newline < 0) {
                if (buffer.size() > 32) connection->abort();
                return;
            }
            bool ok = false;
            const qsizetype length = buffer.left(newline).toLongLong(&ok);
            if (!ok || length < 0 || length > kMaxMessageBytes) {
                connection->abort();
                return;
            }
            // Length line, newline and payload must all be there: a payload of 5 needs 1 + 1 + 5 =
            // 7 bytes.
            if (connection->bytesAvailable() < newline + 1 + length) return;
            connection->read(newline + 1);
            const QByteArray payload = connection->read(length);
            QStringList arguments;
            for (const QByteArray& argument : payload.split('\0')) arguments.push_back(QString::fromUtf8(argument));
            // Each argument ends with a NUL, so the split leaves one empty piece at the end.
            if (!arguments.isEmpty()) arguments.removeLast();
            // The answer is sent before the signal, so the waiting launch isn't held up by what
            // the receivers do with its arguments.
            connection->write(kAnswer);
            connection->flush();
            connection->disconnectFromServer();
            Q_EMIT argumentsReceived(arguments);
        });
    }
}

}  // namespace pellora::app
