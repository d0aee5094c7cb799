#pragma once
// A fixed background load: one busy loop on every core, niced as a build is, started and stopped
// by the benchmark itself so that "under load" means the same in every run.

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>
#include <vector>

namespace pellora::bench {

class BackgroundLoad {
public:
    static constexpr int kNice = 10;

    explicit BackgroundLoad(unsigned cores = std::thread::hardware_concurrency()) {
        for (unsigned i = 0; i < cores; ++i) {
            const pid_t pid = ::fork();
            if (pid == 0) {
                ::setpriority(PRIO_PROCESS, 0, kNice);
                volatile unsigned long spin = 0;
                for (;;) spin = static_cast<unsigned long>(spin) + 1;
            }
            if (pid > 0) m_children.push_back(pid);
        }
    }
    ~BackgroundLoad() {
        for (const pid_t pid : m_children) ::kill(pid, SIGKILL);
        for (const pid_t pid : m_children) ::waitpid(pid, nullptr, 0);
    }
    BackgroundLoad(const BackgroundLoad&) = delete;
    BackgroundLoad& operator=(const BackgroundLoad&) = delete;

private:
    std::vector<pid_t> m_children;
};

}  // namespace pellora::bench
