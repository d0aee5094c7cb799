#pragma once
// Drives the real `pellora` program as a person does, for the window tests and the journey
// benchmark: a private X server (Xvfb picks a free display), a private D-Bus session with the
// accessibility bus behind it, the program started on empty XDG folders with its performance log
// on, key chords and clicks sent through the X server (XTest), pictures of the screen, and the
// program's accessibility tree read over AT-SPI. Single-threaded: everything runs on the caller's
// thread, and every wait ends at a deadline. Depends on no test framework.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QDBusConnection>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QStringList>

namespace pellora::test {
class PrivateSessionBus;
}

namespace pellora::test::window {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Xvfb on a display it chooses itself (-displayfd).
class VirtualScreen {
public:
    VirtualScreen(int width, int height);
    ~VirtualScreen();
    VirtualScreen(const VirtualScreen&) = delete;
    VirtualScreen& operator=(const VirtualScreen&) = delete;

    bool isRunning() const { return !m_display.isEmpty(); }
    const QString& display() const { return m_display; }

private:
    QProcess m_server;
    QString m_display;
};

// Input and pictures through one connection to the X server.
class XClient {
public:
    explicit XClient(const QString& display);
    ~XClient();
    XClient(const XClient&) = delete;
    XClient& operator=(const XClient&) = delete;

    bool isOpen() const { return m_display != nullptr; }
    // "ctrl+2", "ctrl+comma", "Escape", "ctrl+shift+k": keysym names joined by "+", modifiers first.
    void chord(const QString& keys);
    // Types plain text (letters, digits and spaces).
    void type(const QString& text);
    void click(QPoint at);
    void moveTo(QPoint at);
    // Asks the top-level window titled `title` to close, as a window manager's close button does
    // (there is no window manager under Xvfb); false when no such window exists.
    bool closeWindow(const QString& title);
    // Raises the top-level window titled `title` and gives it the keyboard, as a window manager
    // does for the window a person activates.
    bool focusWindow(const QString& title);
    QImage grab(const QRect& area = {});
    // The top-level windows titled `title` that are shown (mapped).
    std::vector<unsigned long> windowsTitled(const QString& title);

private:
    void key(const QString& keysym, bool down);
    void* m_display = nullptr;
};

struct AccessibleNode {
    QString name;
    QString description;
    // Its role's name as assistive tools read it ("push button", "password text").
    QString role;
    QRect extents;
    bool showing = false;
    bool focused = false;
    // Enabled and sensitive, as a control that takes clicks reports itself.
    bool enabled = false;
    int depth = 0;
    // Its object path on the accessibility bus.
    QString path;
};

// The program's accessibility tree, read through the bus that org.a11y.Bus names.
class AccessibilityTree {
public:
    explicit AccessibilityTree(QDBusConnection session);
    ~AccessibilityTree();
    // Finds the program's root once the program has joined the accessibility bus.
    bool attach(qint64 pid);
    // Every node that is showing, in depth-first order; empty when the program does not answer.
    std::vector<AccessibleNode> showing() const;
    // The names of a node's actions, in order, and doing the one named `name`; false when it has none
    // of that name or the program does not answer.
    QStringList actions(const AccessibleNode& node) const;
    bool doAction(const AccessibleNode& node, const QString& name) const;

private:
    void walk(const QString& path, int depth, std::vector<AccessibleNode>& out) const;
    QDBusConnection m_session;
    std::optional<QDBusConnection> m_bus;
    QString m_service;
};

// Where the program leaves its folders, pictures and log.
struct RunFolders {
    std::filesystem::path home;
    std::filesystem::path pictures;
};

// One run of the program.
class ProgramRun {
public:
    struct PerfLine {
        std::string text;
        Clock::time_point at;
    };

    // Starts `program` in `environment`, in the working folder `folder`.
    ProgramRun(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment,
               const std::filesystem::path& folder);
    ~ProgramRun();
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;

    bool isRunning() const { return m_process.state() == QProcess::Running; }
    qint64 pid() const { return m_pid; }
    Clock::time_point started() const { return m_started; }
    // Reads what the program wrote so far without waiting.
    void poll();
    // Waits at most `bound` for new output or the program's end.
    void waitForOutput(std::chrono::milliseconds bound);
    // The arrival of the first perf line at or after `from` that is `label` or starts with
    // "<label> "; waits up to `bound`.
    std::optional<Clock::time_point> waitForPerf(const std::string& label, Clock::time_point from,
                                                 std::chrono::milliseconds bound);
    const std::vector<PerfLine>& perf() const { return m_perf; }
    const QString& log() const { return m_log; }
    // The QML engine's warnings in the log since the last call, oldest first.
    QStringList takeQmlWarnings();
    // Waits for the program to end by itself; the time it took, or nothing past `bound`.
    std::optional<std::chrono::milliseconds> waitForExit(std::chrono::milliseconds bound);
    int exitCode() const { return m_process.exitCode(); }
    // The program's descendants that are still alive (by /proc parent links, taken while it ran).
    std::vector<qint64> descendantsAlive() const;
    void noteDescendants();

private:
    QProcess m_process;
    qint64 m_pid = 0;
    Clock::time_point m_started;
    QString m_pending;
    QString m_log;
    std::vector<PerfLine> m_perf;
    QStringList m_qmlWarnings;
    std::vector<qint64> m_descendants;
};

// The whole rig: screen, bus, input, and the current run with its accessibility tree.
class Journey {
public:
    explicit Journey(std::filesystem::path output);
    ~Journey();

    // Why the rig cannot run here (no Xvfb, no dbus-daemon, no accessibility bus), or empty.
    QString unavailable() const { return m_unavailable; }
    const std::filesystem::path& output() const { return m_output; }
    const RunFolders& folders() const { return m_folders; }
    // The private X server's display name ("":N"), for other programs shown beside this one.
    QString display() const;
    // The environment the program runs in (its folders, the display and the bus), for another
    // program to run in the same.
    QProcessEnvironment environment() const;
    // Sets a variable of the environment for the launches that follow, after the rig's own; the
    // program runs in the output folder, where a relative value would land.
    void setVariable(const QString& name, const QString& value);

    // Starts the program and, with `attach`, waits until its accessibility tree can be read
    // (a timed start reads only the log: the tree's calls would delay reading it).
    bool launch(const QString& program, const QStringList& arguments, bool attach = true);
    ProgramRun* run() { return m_run.get(); }
    void endRun();
    // The QML engine's warnings that this run and the ended ones logged since the last call.
    QStringList takeQmlWarnings();
    XClient& input() { return *m_input; }

    std::vector<AccessibleNode> showing() const;
    QStringList actions(const AccessibleNode& node) const;
    bool doAction(const AccessibleNode& node, const QString& name) const;
    // Waits until some showing node satisfies `match`; returns it.
    std::optional<AccessibleNode> waitForNode(const std::function<bool(const AccessibleNode&)>& match,
                                              std::chrono::milliseconds bound = 20s);
    std::optional<AccessibleNode> waitForName(const QString& name, std::chrono::milliseconds bound = 20s);
    std::optional<AccessibleNode> waitForText(const QString& part, std::chrono::milliseconds bound = 20s);
    // Waits until nothing showing satisfies `match`.
    bool waitForNone(const std::function<bool(const AccessibleNode&)>& match, std::chrono::milliseconds bound = 20s);
    // Clicks the centre of a node, once it has stopped moving; returns when the click was sent.
    Clock::time_point click(const AccessibleNode& node);
    // Activates the main window as a window manager would and points at its empty lower right
    // corner, where no other window opens.
    void pointAtMainWindow();
    // Closes a top-level window as a window manager would, until the tree no longer shows it.
    bool closeWindow(const QString& title, std::chrono::milliseconds bound = 15s);
    // Saves a picture of the whole screen as "<NN>-<name>.png" and returns it.
    QImage picture(const QString& name);
    // A text dump of the showing tree, for failure messages.
    std::string describe() const;

private:
    std::filesystem::path m_output;
    RunFolders m_folders;
    QString m_unavailable;
    std::unique_ptr<VirtualScreen> m_screen;
    std::unique_ptr<PrivateSessionBus> m_bus;
    std::unique_ptr<XClient> m_input;
    std::unique_ptr<ProgramRun> m_run;
    std::unique_ptr<AccessibilityTree> m_tree;
    std::vector<std::pair<QString, QString>> m_variables;
    QStringList m_endedRunsWarnings;
    int m_pictures = 0;
};

// Whether a line of the program's log (Qt's default message pattern) is a warning of the QML
// engine: a script error, binding loop or failed assignment at a QML location, a component that
// did not load, or console output of the QML code.
bool isQmlWarning(const QString& line);

// The share of pixels in `area` brighter than near-black, and the number of distinct colours seen
// on a coarse grid: a drawn video frame is neither black nor one flat colour.
struct PictureFacts {
    double lit = 0;
    int colours = 0;
};
PictureFacts pictureFacts(const QImage& image, const QRect& area);

}  // namespace pellora::test::window
