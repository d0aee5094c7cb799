#pragma once
// What the program settles from its command line and environment before Qt is set up: the usage
// and the version, answered without a display, and the sentence said when no window can be shown.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pellora::app {

struct CommandLineAnswer {
    std::string text;  // for standard output
    int status = 0;
};

// `--help` (or `-h`) and `--version` anywhere among `arguments` (without the program name); none
// for a launch that opens windows.
std::optional<CommandLineAnswer> answerWithoutDisplay(const std::vector<std::string>& arguments,
                                                      std::string_view version);

// Why no window could be opened, in a sentence, from the display variables as the program saw
// them (null when unset).
std::string missingDisplaySentence(const char* platform, const char* x11Display, const char* waylandDisplay);

// The sentence for a display on which OpenGL is not available.
std::string missingOpenGLSentence();

}  // namespace pellora::app
