#pragma once
// Runs a command line through the shell and collects its exit status and standard output.

#include <string>

namespace pellora::test {

struct CommandResult {
    int status = -1;
    std::string output;
};

CommandResult runCommand(const std::string& commandLine);

}  // namespace pellora::test
