/*
 * Reads a shell command's standard output through a pipe until it closes, then decodes the wait
 * status.
 */
#include "support/RunCommand.hpp"

#include <sys/wait.h>

#include <array>
#include <cstdio>

namespace pellora::test {

CommandResult runCommand(const std::string& commandLine) {
    CommandResult result;
    FILE* pipe = ::popen(commandLine.c_str(), "r");
    if (!pipe) return result;
    std::array<char, 4096> buffer{};
    std::size_t n;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) result.output.append(buffer.data(), n);
    const int status = ::pclose(pipe);
    // A shell ended by a signal has no exit code, so it gives -1, like a failed popen.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

}  // namespace pellora::test
