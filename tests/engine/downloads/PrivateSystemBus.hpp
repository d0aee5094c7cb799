/*
 * Runs a dbus-daemon as a child process, learns its address from the line it prints, and starts
 * mock services as further children that find the bus through an environment variable. Callers ask
 * available first, since the constructor throws when no address arrives. startMock watches the bus
 * over a connection of its own until the mock claims its name. The destructor ends the mocks in
 * reverse order of their start and the daemon last.
 */
#pragma once
// A private D-Bus daemon for one test, with python3-dbusmock's templates standing in for logind
// and UPower on it. Unavailable (the test skips) when dbus-daemon or dbusmock is not installed.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <systemd/sd-bus.h>

#include "support/TempDir.hpp"

extern char** environ;

namespace pellora::test {

class PrivateSystemBus {
public:
    static constexpr const char* kPython = "/usr/bin/python3";

    static bool available() {
        return std::filesystem::exists("/usr/bin/dbus-daemon") &&
               std::filesystem::exists("/usr/lib/python3/dist-packages/dbusmock/__init__.py");
    }

    PrivateSystemBus() {
        const auto config = m_folder / "bus.conf";
        // The temporary stream closes at the end of this statement, so the file is complete before
        // the daemon reads it. Listening on a directory lets the daemon choose the socket name,
        // which is why the address is read back.
        std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                                 " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                                 "<busconfig><type>session</type><listen>unix:dir="
                              << m_folder.path().string()
                              << "</listen><policy context=\"default\"><allow send_destination=\"*\" "
                                 "eavesdrop=\"true\"/><allow eavesdrop=\"true\"/><allow own=\"*\"/>"
                                 "</policy></busconfig>\n";
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        m_daemon = spawn({"/usr/bin/dbus-daemon", "--nofork", "--config-file=" + config.string(), "--print-address=1"},
                         {}, out[1]);
        ::close(out[1]);
        // The write end was closed above, so a daemon that exits without printing gives end of
        // file and an empty line instead of a long wait.
        m_address = readLine(out[0]);
        ::close(out[0]);
        if (m_address.empty()) throw std::runtime_error("dbus-daemon printed no address");
    }

    ~PrivateSystemBus() {
        for (auto it = m_mocks.rbegin(); it != m_mocks.rend(); ++it) stop(*it);
        stop(m_daemon);
    }

    const std::string& address() const { return m_address; }

    // Starts the template ("logind", "upower") and returns once it owns its name on the bus.
    void startMock(const std::string& templateName, const std::string& busName, const std::string& parameters = {}) {
        std::vector<std::string> args = {kPython, "-m", "dbusmock", "--template", templateName};
        if (!parameters.empty()) {
            args.push_back("-p");
            args.push_back(parameters);
        }
        sd_bus* bus = connect();
        bool owned = false;
        sd_bus_slot* slot = nullptr;
        // The match is in place before the mock starts, so its claim of the name cannot be missed.
        const std::string match =
            "type='signal',sender='org.freedesktop.DBus',member='NameOwnerChanged',arg0='" + busName + "'";
        ::sd_bus_add_match(bus, &slot, match.c_str(), &PrivateSystemBus::onOwnerChanged, &owned);
        // Recorded before the wait, so the destructor also ends a mock that never appears.
        m_mocks.push_back(spawn(args, {"DBUS_SYSTEM_BUS_ADDRESS=" + m_address}, -1));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // The callback runs inside sd_bus_process on this thread, so a plain bool is enough. A
        // positive result means more may be queued; otherwise the wait lasts at most 1,000,000
        // microseconds before the deadline is checked again.
        while (!owned && std::chrono::steady_clock::now() < deadline) {
            if (::sd_bus_process(bus, nullptr) > 0) continue;
            ::sd_bus_wait(bus, 1'000'000);
        }
        ::sd_bus_slot_unref(slot);
        ::sd_bus_flush_close_unref(bus);
        if (!owned) throw std::runtime_error("the " + templateName + " mock did not appear on the bus");
    }

    // A client connection to the private bus; release with sd_bus_flush_close_unref.
    sd_bus* connect() const {
        sd_bus* bus = nullptr;
        if (::sd_bus_new(&bus) < 0 || ::sd_bus_set_address(bus, m_address.c_str()) < 0 ||
            ::sd_bus_set_bus_client(bus, 1) < 0 || ::sd_bus_start(bus) < 0) {
            throw std::runtime_error("could not connect to the private bus");
        }
        return bus;
    }

private:
    // The signal carries the name, its old owner and its new one. An empty new owner means the
    // name was given up, so only a non-empty one sets the flag.
    static int onOwnerChanged(sd_bus_message* message, void* user, sd_bus_error*) {
        const char* name = nullptr;
        const char* before = nullptr;
        const char* after = nullptr;
        if (::sd_bus_message_read(message, "sss", &name, &before, &after) >= 0 && after != nullptr && *after != '\0') {
            *static_cast<bool*>(user) = true;
        }
        return 0;
    }

    // Reads byte by byte up to a newline, end of file, an error or 30 seconds without data, and
    // returns what it has.
    static std::string readLine(int fd) {
        std::string line;
        char c = 0;
        pollfd pfd{fd, POLLIN, 0};
        while (::poll(&pfd, 1, 30'000) > 0 && ::read(fd, &c, 1) == 1 && c != '\n') line += c;
        return line;
    }

    // Forked rather than posix_spawn'ed so the child can ask to die with the test: a test that
    // crashes leaves no daemon behind holding its output open.
    static pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& extraEnvironment,
                       int output) {
        // All allocation happens before the fork. The pointer arrays refer into these vectors,
        // which must not change once the pointers are taken.
        std::vector<std::string> strings(args);
        std::vector<char*> argv;
        for (auto& arg : strings) argv.push_back(arg.data());
        argv.push_back(nullptr);
        std::vector<std::string> environment(extraEnvironment);
        for (char** e = environ; *e != nullptr; ++e) {
            if (std::string_view(*e).rfind("DBUS_SYSTEM_BUS_ADDRESS=", 0) != 0) environment.emplace_back(*e);
        }
        std::vector<char*> envp;
        for (auto& e : environment) envp.push_back(e.data());
        envp.push_back(nullptr);
        // Taken before the fork: a parent that dies before prctl takes effect would cause no
        // signal, and the child notices by the changed parent pid.
        const pid_t parent = ::getpid();
        const pid_t pid = ::fork();
        if (pid < 0) throw std::runtime_error("could not start " + args[0]);
        if (pid == 0) {
            // Only async-signal-safe calls between fork and exec.
            if (::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || ::getppid() != parent) ::_exit(127);
            // dup2 clears close-on-exec on the copy, so standard output survives the exec while
            // the original pipe ends do not.
            if (output >= 0 && ::dup2(output, 1) < 0) ::_exit(127);
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
        return pid;
    }

    static void stop(pid_t pid) {
        // kill treats 0 and -1 as groups of processes, and m_daemon starts as -1.
        if (pid <= 0) return;
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
    }

    test::TempDir m_folder;
    std::string m_address;
    pid_t m_daemon = -1;
    std::vector<pid_t> m_mocks;
};

}  // namespace pellora::test
