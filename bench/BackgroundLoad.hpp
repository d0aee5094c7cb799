#pragma once
// A fixed background load of busy loops, started and stopped by the benchmark itself so that
// "under load" means the same in every run: by default one loop on every core, niced as a build
// is; or as a machine busy with other work at its own priority, several loops on each core the
// benchmark may run on.

#include <sched.h>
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

    explicit BackgroundLoad(unsigned loops = std::thread::hardware_concurrency(), int nice = kNice) {
        for (unsigned i = 0; i < loops; ++i) {
            const pid_t pid = ::fork();
            if (pid == 0) {
                if (nice != 0) ::setpriority(PRIO_PROCESS, 0, nice);
                volatile unsigned long spin = 0;
                for (;;) spin = static_cast<unsigned long>(spin) + 1;
            }
            if (pid > 0) m_children.push_back(pid);
        }
    }
    // `perCore` loops at the benchmark's own priority on each core it may run on: the scheduler
    // shares every core with them as with other programs.
    static unsigned busyLoops(unsigned perCore) {
        cpu_set_t set;
        CPU_ZERO(&set);
        const unsigned cores = ::sched_getaffinity(0, sizeof set, &set) == 0 ? static_cast<unsigned>(CPU_COUNT(&set))
                                                                             : std::thread::hardware_concurrency();
        return perCore * cores;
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
