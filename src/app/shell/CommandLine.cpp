/*
 * Answers the help and version options and words the reason why a window couldn't open, all from
 * values handed in. Nothing here prints, exits or reads the environment: the caller gets the text,
 * with an exit status for the answers, and acts on it.
 */
#include "app/shell/CommandLine.hpp"

#include <fmt/format.h>

namespace pellora::app {

namespace {

// An empty variable counts as unset, so DISPLAY="" leads to the same sentence as no DISPLAY.
bool isSet(const char* value) { return value && *value; }

}  // namespace

std::optional<CommandLineAnswer> answerWithoutDisplay(const std::vector<std::string>& arguments,
                                                      std::string_view version) {
    // The scan stops at the first match, so `--version --help` prints the version. An option's
    // value is compared like any other argument.
    for (const std::string& argument : arguments) {
        if (argument == "--help" || argument == "-h") {
            return CommandLineAnswer{
                "Usage: pellora [--play <file or address>] [-<setting> <value> ...]\n"
                "\n"
                "Pellora keeps your library of movies and series and plays them as they download.\n"
                "A second launch hands its arguments to the one already running.\n"
                "\n"
                "  --play <file or address>  play one video in the player window alone\n"
                "  -<setting> <value>        use a value for a setting during this run only,\n"
                "                            e.g. -demoSwarm true for the offline demo\n"
                "  --help, -h                show this text and exit\n"
                "  --version                 show the version and exit\n",
                0};
        }
        if (argument == "--version") return CommandLineAnswer{fmt::format("Pellora {}\n", version), 0};
    }
    return std::nullopt;
}

std::string missingDisplaySentence(const char* platform, const char* x11Display, const char* waylandDisplay) {
    // A platform named outright is reported first, even when display variables are set too.
    if (isSet(platform)) {
        return fmt::format(
            "Pellora couldn't open a window: the display platform \"{}\" (QT_QPA_PLATFORM) isn't "
            "available here.",
            platform);
    }
    // This test has to come before the single ones: with both displays set, the Wayland test alone
    // would match and the sentence would leave out the X display.
    if (isSet(waylandDisplay) && isSet(x11Display)) {
        return fmt::format(
            "Pellora couldn't open a window: neither the Wayland display \"{}\" nor the X display "
            "\"{}\" can be reached.",
            waylandDisplay, x11Display);
    }
    if (isSet(waylandDisplay)) {
        return fmt::format("Pellora couldn't open a window: the Wayland display \"{}\" can't be reached.",
                           waylandDisplay);
    }
    if (isSet(x11Display)) {
        return fmt::format("Pellora couldn't open a window: the X display \"{}\" can't be reached.", x11Display);
    }
    // Reached only when all three values are null or empty.
    return "Pellora couldn't open a window: no display was found (neither WAYLAND_DISPLAY nor DISPLAY is set). "
           "Start it from a desktop session.";
}

std::string missingOpenGLSentence() {
    return "Pellora couldn't open a window: OpenGL isn't available on this display, and Pellora draws its "
           "windows and videos with it.";
}

}  // namespace pellora::app
