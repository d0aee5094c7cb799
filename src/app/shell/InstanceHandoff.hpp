#pragma once
// One Pellora per profile. The program that holds the profile's lock (base::ProfileLock) listens
// on a local socket named after the profile; a later launch on the same profile sends it its
// arguments there and ends, and the running program raises its window or plays what `--play`
// names. The socket lives in the user's runtime folder (else the profile's data folder) and is
// owner-only, so only the user's own launches reach it.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <QObject>
#include <QStringList>

#include "base/ProfileLock.hpp"

class QLocalServer;

namespace pellora::app {

// Where the program of the profile whose data folder is `dataFolder` listens: in the runtime
// folder, else (absent, or too deep for a local socket's name) in the data folder; none when
// neither fits.
std::optional<std::filesystem::path> handoffSocketPath(const std::filesystem::path& dataFolder,
                                                       const std::optional<std::filesystem::path>& runtimeFolder);

// The arguments as the running program reads them (the program's own, without its name): a file
// that `--play` names is made absolute here, where the launch's working folder is known.
std::vector<std::string> handoffArguments(const std::vector<std::string>& arguments);

// The later launch's side: sends `arguments` and waits at most `bound` for the answer; true when
// the running program took them. Blocking; needs no Qt application.
bool handArgumentsOver(const std::filesystem::path& socket, const std::vector<std::string>& arguments,
                       std::chrono::milliseconds bound);

struct ProfileClaim {
    std::optional<base::ProfileLock> lock;  // this launch is the profile's program
    bool handedOver = false;                // the running program took the arguments
};

// Takes the profile's lock, or hands the arguments to the program that holds it. For up to `bound`
// it tries again while the holder is still starting (not listening yet) or ending (the lock about
// to be free); neither outcome after that. Throws base::FileError when the lock file can't be made.
ProfileClaim claimProfile(const std::filesystem::path& dataFolder, const std::optional<std::filesystem::path>& socket,
                          const std::vector<std::string>& arguments, std::chrono::milliseconds bound);

// The running program's side: hears the later launches. Main thread.
class InstanceListener final : public QObject {
    Q_OBJECT
public:
    explicit InstanceListener(QObject* parent = nullptr);
    ~InstanceListener() override;

    // Listens at `socket` (a leftover of a program that ended is replaced); false when it can't.
    bool listen(const std::filesystem::path& socket);
    // Stops listening: a launch from now on finds no one and waits for the lock.
    void close();

    // The most a launch's message may hold.
    static constexpr qsizetype kMaxMessageBytes = 64 * 1024;

Q_SIGNALS:
    // The arguments of a later launch, without the program's name.
    void argumentsReceived(const QStringList& arguments);

private:
    void accept();
    QLocalServer* m_server = nullptr;
};

}  // namespace pellora::app
