#pragma once
// What the benchmarks that run whole programs share: starting a program with extra environment,
// stopping it, and a private X server when the run has none.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace pellora::bench {

// Starts `arguments` (the first an absolute path, or a name looked up on PATH) with this process's
// environment and `extraEnvironment` after it; standard output goes to /dev/null, standard error
// to `stderrFd` (or /dev/null when it is negative).
inline pid_t spawnProcess(const std::vector<std::string>& arguments, const std::vector<std::string>& extraEnvironment,
                          int stderrFd = -1) {
    std::vector<char*> argv;
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) environment.emplace_back(*e);
    environment.insert(environment.end(), extraEnvironment.begin(), extraEnvironment.end());
    std::vector<char*> envp;
    for (auto& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    posix_spawn_file_actions_adddup2(&actions, devNull, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, stderrFd >= 0 ? stderrFd : devNull, STDERR_FILENO);
    pid_t pid = -1;
    const int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(devNull);
    if (failed) throw std::runtime_error("could not start " + arguments[0]);
    return pid;
}

inline void stopProcess(pid_t pid) {
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
}

// A private X server for the run when DISPLAY names none; DISPLAY is set to it.
class PrivateDisplay {
public:
    explicit PrivateDisplay(const std::string& screen = "1920x1200x24") {
        if (std::getenv("DISPLAY")) return;
        namespace fs = std::filesystem;
        for (int n = 90; n < 120 && m_pid < 0; ++n) {
            const auto socket = "/tmp/.X11-unix/X" + std::to_string(n);
            if (fs::exists(socket)) continue;
            m_pid = spawnProcess({"/usr/bin/Xvfb", ":" + std::to_string(n), "-screen", "0", screen, "-nolisten", "tcp"},
                                 {});
            for (int i = 0; i < 500 && !fs::exists(socket); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            // NOLINTNEXTLINE(concurrency-mt-unsafe): no other thread runs yet.
            ::setenv("DISPLAY", (":" + std::to_string(n)).c_str(), 1);
        }
    }
    ~PrivateDisplay() {
        if (m_pid > 0) stopProcess(m_pid);
    }
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;

private:
    pid_t m_pid = -1;
};

}  // namespace pellora::bench
