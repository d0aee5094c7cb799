#pragma once
// The command-line player harness: `--play <url or path>` runs the player window on its own,
// without the library or the services, with `--player-title`, `--player-start`,
// `--player-episodes` (six sample episodes) and `--player-sim <status>` (a simulated preparation),
// writing what it does to standard error as "[player-debug] …" lines and quitting when the player
// window closes. Main thread only.

#include <functional>
#include <optional>
#include <vector>

#include <QString>
#include <QStringList>

#include "app/player/PlayerPresenting.hpp"

namespace pellora::app {

class PlayerDebugLauncher {
public:
    // `arguments` are the process's, the program path included.
    explicit PlayerDebugLauncher(QStringList arguments);

    // The value of `--name=value` (the first such argument), else the argument after the first
    // `--name`; none when the name is last or absent.
    static std::optional<QString> argument(const QStringList& arguments, const QString& name);
    // The media of `--play`: a URL with a scheme other than "file" as it stands, anything else as
    // a file path (a leading "~" is the home folder).
    static std::optional<base::Url> launchURL(const QStringList& arguments);
    static std::vector<ui::PlayerEpisode> sampleEpisodes();

    // Where the harness writes its lines, and how it ends the program.
    std::function<void(const QString& line)> log = [](const QString& line) { writeLine(line); };
    std::function<void()> quit;

    // The request for `url` as the options describe it.
    PlayerRequest request(const base::Url& url);
    // Presents the request, and 1.5 s later lists the player windows.
    void launch(PlayerPresenting& presenter, const base::Url& url);

    // One UTF-8 line on standard error.
    static void writeLine(const QString& line);

private:
    QStringList m_arguments;
    // The simulated preparation never ends: its feed stays open as long as the harness runs.
    std::optional<PlayerStatusFeed::Producer> m_statusProducer;
};

}  // namespace pellora::app
