/*
 * Runs a real program on a private X screen and session bus, sends it keys and clicks as a person
 * would, and reads back what it shows. Journey owns the pieces and starts them in order: the
 * virtual screen, an X client on it, the bus, and then for each launch a process and a reader of
 * its accessibility tree. Input goes out through XTest, while results come back as accessible
 * nodes, as lines on the program's standard error and as screen pictures. The wait methods poll
 * these sources until a condition holds, the bound passes or the program ends. A setup step that
 * fails leaves its reason in m_unavailable, and the later steps are then skipped.
 */
#include "e2e/window/WindowDriver.hpp"

#include <algorithm>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <utility>

#include <signal.h>

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QDir>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include "support/PrivateSessionBus.hpp"

// Xlib last: its macros (None, Bool, Status) would break the Qt headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace pellora::test::window {

namespace fs = std::filesystem;

namespace {

Display* xDisplay(void* display) { return static_cast<Display*>(display); }

// A window listed by XQueryTree can be destroyed before it is asked about (the program closes and
// opens its windows while the driver looks), and the server then answers BadWindow, which Xlib's
// default handler turns into the end of the whole test run. Such a request finds nothing instead;
// every other error still goes to the default handler.
XErrorHandler defaultErrorHandler = nullptr;
// Xlib ignores the value returned here. The request that hit the vanished window reports failure
// to its own caller, and windowsTitled then skips that window.
int ignoreVanishedWindows(Display* display, XErrorEvent* error) {
    if (error->error_code == BadWindow) return 0;
    return defaultErrorHandler ? defaultErrorHandler(display, error) : 0;
}

const QString kAccessible = QStringLiteral("org.a11y.atspi.Accessible");
// The application's root object: attach asks it for its children to see whether the program
// answers, and walk starts from it.
const QString kRootPath = QStringLiteral("/org/a11y/atspi/accessible/root");
// Bounds one D-Bus call. The calls walk makes for a node run side by side, so their waits overlap
// and do not add up.
constexpr int kCallTimeoutMs = 5000;
// AT-SPI's state bits: VISIBLE (30) and SHOWING (25).
constexpr quint32 kShowingBits = (1u << 25) | (1u << 30);
// ATSPI_STATE_FOCUSED.
constexpr quint32 kFocusedBit = 1u << 12;
// ATSPI_STATE_ENABLED and ATSPI_STATE_SENSITIVE.
constexpr quint32 kEnabledBits = (1u << 8) | (1u << 24);
const QString kAction = QStringLiteral("org.a11y.atspi.Action");
// ATSPI_ROLE_PASSWORD_TEXT. Qt names a role by its own role, which has no password kind, so its
// GetRoleName says "text" for a password edit; assistive tools name a role from its number (GetRole),
// as this does for the one role the two disagree on here.
constexpr quint32 kPasswordTextRole = 40;

// Translates one part of a chord, or one typed character, into the name Xlib knows the key by. The
// comparison is exact and anything not listed passes through unchanged, so "ctrl" becomes
// "Control_L" while "Return" or "a" must already be a keysym name.
QString keysymName(const QString& part) {
    static const std::vector<std::pair<QString, QString>> names{
        {QStringLiteral("ctrl"), QStringLiteral("Control_L")}, {QStringLiteral("alt"), QStringLiteral("Alt_L")},
        {QStringLiteral("shift"), QStringLiteral("Shift_L")},  {QStringLiteral(","), QStringLiteral("comma")},
        {QStringLiteral(" "), QStringLiteral("space")},        {QStringLiteral("."), QStringLiteral("period")},
    };
    for (const auto& [from, to] : names)
        if (part == from) return to;
    return part;
}

}  // namespace

// MARK: VirtualScreen

VirtualScreen::VirtualScreen(int width, int height) {
    // Without the server binary nothing is started and m_display stays empty.
    if (!QFile::exists(QStringLiteral("/usr/bin/Xvfb"))) return;
    m_server.setProcessChannelMode(QProcess::SeparateChannels);
    // With -displayfd the server picks a free display number itself and writes it to the given
    // descriptor, here its standard output, so runs side by side do not fight over a fixed number.
    // With -noreset it keeps its state when its last client disconnects.
    m_server.start(QStringLiteral("/usr/bin/Xvfb"),
                   {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                    QStringLiteral("%1x%2x24").arg(width).arg(height), QStringLiteral("-nolisten"),
                    QStringLiteral("tcp"), QStringLiteral("-noreset")});
    if (!m_server.waitForStarted(10000)) return;
    QByteArray line;
    // The number may arrive in pieces, so only the newline shows that it is complete: "99\n"
    // becomes ":99". Each read waits at most a second, so a server that exits early ends the loop
    // long before the 20 seconds are over.
    const auto deadline = Clock::now() + 20s;
    while (!line.contains('\n') && Clock::now() < deadline && m_server.state() == QProcess::Running) {
        m_server.waitForReadyRead(1000);
        line += m_server.readAllStandardOutput();
    }
    if (line.contains('\n')) m_display = QStringLiteral(":") + QString::fromLatin1(line.trimmed());
}

// Asks the server to stop, and kills it if it has not done so within five seconds. The last wait
// lets QProcess collect the killed process before it is destroyed itself.
VirtualScreen::~VirtualScreen() {
    if (m_server.state() == QProcess::NotRunning) return;
    m_server.terminate();
    if (!m_server.waitForFinished(5000)) m_server.kill();
    m_server.waitForFinished(5000);
}

// MARK: XClient

XClient::XClient(const QString& display) {
    // Xlib has one error handler for the whole process, so it is installed once however many
    // clients are made. A second installation would save ignoreVanishedWindows as its own default
    // handler, and the next error of another kind would recurse without end.
    static const bool handling = [] {
        defaultErrorHandler = XSetErrorHandler(ignoreVanishedWindows);
        return true;
    }();
    (void)handling;
    // XOpenDisplay returns null when the server cannot be reached.
    m_display = XOpenDisplay(display.toLatin1().constData());
}

XClient::~XClient() {
    if (m_display) XCloseDisplay(xDisplay(m_display));
}

// Queues one press or release; the caller flushes once its whole sequence is queued. A key code
// names a physical key and carries no shift state, which is why type presses shift itself.
void XClient::key(const QString& keysym, bool down) {
    const KeySym sym = XStringToKeysym(keysymName(keysym).toLatin1().constData());
    const KeyCode code = XKeysymToKeycode(xDisplay(m_display), sym);
    // Zero means that the name is unknown or that no key of the current layout produces it.
    // Nothing is sent then, and the caller is not told.
    if (code == 0) return;
    XTestFakeKeyEvent(xDisplay(m_display), code, down ? True : False, CurrentTime);
}

// Presses the parts from left to right and releases them in reverse, so the modifiers are held
// around the last key: "ctrl+s" gives Control down, s down, s up, Control up.
void XClient::chord(const QString& keys) {
    if (!m_display) return;
    const QStringList parts = keys == QStringLiteral("+") ? QStringList{keys} : keys.split(u'+');
    for (const auto& part : parts) key(part, true);
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) key(*it, false);
    XFlush(xDisplay(m_display));
}

// Sends each character as its own press and release, with shift held only around capitals: "Ab"
// gives shift down, a down, a up, shift up, b down, b up. Characters reach key by their own text,
// so one that is neither a keysym name nor listed in keysymName types nothing.
void XClient::type(const QString& text) {
    for (const QChar c : text) {
        const bool upper = c.isUpper();
        if (upper) key(QStringLiteral("shift"), true);
        key(QString(c.toLower()), true);
        key(QString(c.toLower()), false);
        if (upper) key(QStringLiteral("shift"), false);
    }
    if (m_display) XFlush(xDisplay(m_display));
}

// Takes screen coordinates, the same ones a node's extents are in. The pointer has to move first,
// because a button event happens wherever the pointer is.
void XClient::click(QPoint at) {
    if (!m_display) return;
    Display* display = xDisplay(m_display);
    XTestFakeMotionEvent(display, -1, at.x(), at.y(), CurrentTime);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XFlush(display);
}

void XClient::moveTo(QPoint at) {
    if (!m_display) return;
    XTestFakeMotionEvent(xDisplay(m_display), -1, at.x(), at.y(), CurrentTime);
    XFlush(xDisplay(m_display));
}

// Looks only at direct children of the root, which is where top-level windows sit when no window
// manager wraps them in frames. XQueryTree lists them in stacking order, lowest first, and the
// result keeps that order.
std::vector<unsigned long> XClient::windowsTitled(const QString& title) {
    std::vector<unsigned long> found;
    if (!m_display) return found;
    Display* display = xDisplay(m_display);
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return found;
    for (unsigned i = 0; i < count; ++i) {
        // A hidden window (the player keeps its closed window for the next play) is not one a
        // person sees.
        XWindowAttributes attributes{};
        // The attributes request fails for a window destroyed since the listing, and such a window
        // is passed over like a hidden one.
        if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable) continue;
        char* name = nullptr;
        if (!XFetchName(display, children[i], &name) || !name) continue;
        if (QString::fromUtf8(name) == title) found.push_back(children[i]);
        XFree(name);
    }
    if (children) XFree(children);
    return found;
}

// Sends the polite close request a title bar's button would send, which the program may answer in
// its own time or decline. True means that a window with this title was found and asked, not that
// it has closed.
bool XClient::closeWindow(const QString& title) {
    Display* display = xDisplay(m_display);
    const auto windows = windowsTitled(title);
    const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    const Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    for (const Window window : windows) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = protocols;
        // Format 32 makes Xlib send the data as longs, so the protocol atom goes in l[0] and the
        // time in l[1].
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(deleteWindow);
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, window, False, NoEventMask, &event);
    }
    if (display) XFlush(display);
    return !windows.empty();
}

// Keys sent through XTest go to whichever window has the input focus, so it is set here directly
// and not left to a window manager. The X server refuses focus to a window that is not viewable, a
// rule windowsTitled meets by leaving such windows out.
bool XClient::focusWindow(const QString& title) {
    const auto windows = windowsTitled(title);
    if (windows.empty()) return false;
    XRaiseWindow(xDisplay(m_display), windows.front());
    XSetInputFocus(xDisplay(m_display), windows.front(), RevertToParent, CurrentTime);
    XFlush(xDisplay(m_display));
    return true;
}

// Copies the given part of the screen, or the whole of it for a null rectangle. A null image comes
// back when there is no display, the area lies off the screen, the server gives no image or its
// pixels are not 32 bits wide.
QImage XClient::grab(const QRect& area) {
    if (!m_display) return {};
    Display* display = xDisplay(m_display);
    const Window root = DefaultRootWindow(display);
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, root, &attributes);
    const QRect whole(0, 0, attributes.width, attributes.height);
    // XGetImage is an error for an area that reaches beyond the screen, so the request is clipped
    // first. On a 1320x840 screen, 100x100 pixels at (1300, 800) become 20x40.
    const QRect rect = area.isNull() ? whole : area.intersected(whole);
    if (rect.isEmpty()) return {};
    XImage* image = XGetImage(display, root, rect.x(), rect.y(), static_cast<unsigned>(rect.width()),
                              static_cast<unsigned>(rect.height()), AllPlanes, ZPixmap);
    if (!image) return {};
    QImage result;
    if (image->bits_per_pixel == 32) {
        // This QImage constructor only wraps the memory of the XImage. The deep copy has to be
        // made before XDestroyImage frees that memory.
        result = QImage(reinterpret_cast<const uchar*>(image->data), image->width, image->height, image->bytes_per_line,
                        QImage::Format_RGB32)
                     .copy();
    }
    XDestroyImage(image);
    return result;
}

// MARK: AccessibilityTree

AccessibilityTree::AccessibilityTree(QDBusConnection session) : m_session(std::move(session)) {}

// Qt keeps connections in a process-wide table by name. Without this, a later tree connecting
// under the same name would be handed the old connection.
AccessibilityTree::~AccessibilityTree() {
    if (m_bus) QDBusConnection::disconnectFromBus(m_bus->name());
}

// Makes one attempt to find the program on the accessibility bus, so callers repeat it until it
// succeeds. The first step asks the session bus for the address of that bus and connects; m_bus
// then stays set, and later attempts go straight to looking for the process.
bool AccessibilityTree::attach(qint64 pid) {
    if (!m_bus) {
        const auto reply = m_session.call(
            QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                           QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress")),
            QDBus::Block, kCallTimeoutMs);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return false;
        const QString address = reply.arguments().constFirst().toString();
        if (address.isEmpty()) return false;
        auto bus = QDBusConnection::connectToBus(address, QStringLiteral("pellora-e2e-a11y"));
        if (!bus.isConnected()) return false;
        m_bus = bus;
    }
    const auto names = m_bus->call(
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                       QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ListNames")),
        QDBus::Block, kCallTimeoutMs);
    if (names.type() != QDBusMessage::ReplyMessage || names.arguments().isEmpty()) return false;
    for (const QString& name : names.arguments().constFirst().toStringList()) {
        // The list holds both unique names such as ":1.7" and well-known ones. Every connection
        // has exactly one unique name, so these alone cover each connection once.
        if (!name.startsWith(u':')) continue;
        auto ask = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetConnectionUnixProcessID"));
        ask << name;
        // The bus daemon itself says which process owns a connection. A connection that closed
        // since the listing gives an error reply and is passed over.
        const auto owner = m_bus->call(ask, QDBus::Block, kCallTimeoutMs);
        if (owner.type() == QDBusMessage::ReplyMessage && !owner.arguments().isEmpty() &&
            owner.arguments().constFirst().toLongLong() == pid) {
            auto children = QDBusMessage::createMethodCall(name, kRootPath, kAccessible, QStringLiteral("GetChildren"));
            const auto answer = m_bus->call(children, QDBus::Block, kCallTimeoutMs);
            // The right process can be on the bus before it answers accessibility calls. It is
            // accepted only once its root object replies; until then the attempt fails and the
            // caller tries again.
            if (answer.type() != QDBusMessage::ReplyMessage) continue;
            m_service = name;
            return true;
        }
    }
    return false;
}

// Reads the tree afresh on each call and keeps nothing, so the nodes describe the moment they were
// read. The list is empty until attach has succeeded.
std::vector<AccessibleNode> AccessibilityTree::showing() const {
    std::vector<AccessibleNode> out;
    if (m_bus && !m_service.isEmpty()) walk(kRootPath, 0, out);
    return out;
}

// Adds the object at this path and then its descendants, so a parent comes before its children and
// depth gives the nesting. Since a call that fails leaves its field at the default, an object that
// disappears during the walk normally counts as not showing and drops out.
void AccessibilityTree::walk(const QString& path, int depth, std::vector<AccessibleNode>& out) const {
    // Bounds the recursion, so a tree that is very deep or refers back to itself still comes to an
    // end.
    if (depth > 60) return;
    // Only sends the request. All the questions about an object are on their way before the first
    // answer is awaited, so an object costs about one round trip instead of one for each question.
    const auto call = [&](const QString& interface, const QString& method, const QVariantList& arguments = {}) {
        auto message = QDBusMessage::createMethodCall(m_service, path, interface, method);
        message.setArguments(arguments);
        return m_bus->asyncCall(message, kCallTimeoutMs);
    };
    QDBusPendingCall name =
        call(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"), {kAccessible, "Name"});
    QDBusPendingCall description =
        call(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"), {kAccessible, "Description"});
    QDBusPendingCall role = call(kAccessible, QStringLiteral("GetRoleName"));
    QDBusPendingCall roleNumber = call(kAccessible, QStringLiteral("GetRole"));
    QDBusPendingCall state = call(kAccessible, QStringLiteral("GetState"));
    // Zero asks for the extents in screen coordinates, so that they can be passed to
    // XClient::click as they are.
    QDBusPendingCall extents =
        call(QStringLiteral("org.a11y.atspi.Component"), QStringLiteral("GetExtents"), {QVariant::fromValue(0u)});
    QDBusPendingCall children = call(kAccessible, QStringLiteral("GetChildren"));
    for (auto* pending : {&name, &description, &role, &roleNumber, &state, &extents, &children})
        pending->waitForFinished();

    AccessibleNode node;
    node.depth = depth;
    node.path = path;
    // The Get call of the Properties interface wraps its answer in a variant, hence the extra
    // unwrapping that a plain method's reply does not need.
    if (!name.isError() && !name.reply().arguments().isEmpty())
        node.name = name.reply().arguments().constFirst().value<QDBusVariant>().variant().toString();
    if (!description.isError() && !description.reply().arguments().isEmpty())
        node.description = description.reply().arguments().constFirst().value<QDBusVariant>().variant().toString();
    if (!role.isError() && !role.reply().arguments().isEmpty())
        node.role = role.reply().arguments().constFirst().toString();
    // Has to come after the role name is stored, because it replaces that name for password
    // fields.
    if (!roleNumber.isError() && !roleNumber.reply().arguments().isEmpty() &&
        roleNumber.reply().arguments().constFirst().toUInt() == kPasswordTextRole)
        node.role = QStringLiteral("password text");
    if (!state.isError() && !state.reply().arguments().isEmpty()) {
        const auto argument = state.reply().arguments().constFirst().value<QDBusArgument>();
        QList<quint32> words;
        argument >> words;
        // The state comes as an array of 32-bit words with bits 0 to 31 in the first, which holds
        // every bit tested here. Showing and enabled need both of their bits, so an object that is
        // visible but scrolled out of view does not count as showing.
        node.showing = !words.isEmpty() && (words.constFirst() & kShowingBits) == kShowingBits;
        node.focused = !words.isEmpty() && (words.constFirst() & kFocusedBit) != 0;
        node.enabled = !words.isEmpty() && (words.constFirst() & kEnabledBits) == kEnabledBits;
    }
    if (!extents.isError() && !extents.reply().arguments().isEmpty()) {
        const auto argument = extents.reply().arguments().constFirst().value<QDBusArgument>();
        int x = 0, y = 0, w = 0, h = 0;
        argument.beginStructure();
        argument >> x >> y >> w >> h;
        argument.endStructure();
        node.extents = QRect(x, y, w, h);
    }
    // The application object itself has no state of its own; its windows carry it.
    if (depth == 0) node.showing = true;
    // Leaving here drops the whole subtree, so whatever lies below a hidden object is neither read
    // nor reported.
    if (!node.showing) return;
    out.push_back(node);
    if (children.isError() || children.reply().arguments().isEmpty()) return;
    // The answer is an array of pairs of bus name and object path. Only the path is kept, since
    // the walk sends all its calls to m_service.
    const auto argument = children.reply().arguments().constFirst().value<QDBusArgument>();
    std::vector<QString> paths;
    argument.beginArray();
    while (!argument.atEnd()) {
        QString service;
        QDBusObjectPath child;
        argument.beginStructure();
        argument >> service >> child;
        argument.endStructure();
        paths.push_back(child.path());
    }
    argument.endArray();
    for (const auto& child : paths) walk(child, depth + 1, out);
}

// Lists the action names in the program's own order, so that a position in the list is the index
// the Action interface expects. An object without that interface gives an empty list.
QStringList AccessibilityTree::actions(const AccessibleNode& node) const {
    QStringList names;
    if (!m_bus || m_service.isEmpty() || node.path.isEmpty()) return names;
    const auto count =
        m_bus->call(QDBusMessage::createMethodCall(
                        m_service, node.path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"))
                        << kAction << QStringLiteral("NActions"),
                    QDBus::Block, kCallTimeoutMs);
    if (count.type() != QDBusMessage::ReplyMessage || count.arguments().isEmpty()) return names;
    const int actions = count.arguments().constFirst().value<QDBusVariant>().variant().toInt();
    for (int i = 0; i < actions; ++i) {
        const auto name =
            m_bus->call(QDBusMessage::createMethodCall(m_service, node.path, kAction, QStringLiteral("GetName")) << i,
                        QDBus::Block, kCallTimeoutMs);
        // A name that could not be read still takes its place as an empty string. Leaving it out
        // would shift the later names, and doAction would then trigger the wrong action.
        names << (name.type() == QDBusMessage::ReplyMessage && !name.arguments().isEmpty()
                      ? name.arguments().constFirst().toString()
                      : QString());
    }
    return names;
}

// Looks the name up afresh and invokes the action by its position. False means that there is no
// such action, that the call failed or that the program reported it as not done.
bool AccessibilityTree::doAction(const AccessibleNode& node, const QString& name) const {
    const int index = static_cast<int>(actions(node).indexOf(name));
    if (index < 0) return false;
    const auto done =
        m_bus->call(QDBusMessage::createMethodCall(m_service, node.path, kAction, QStringLiteral("DoAction")) << index,
                    QDBus::Block, kCallTimeoutMs);
    return done.type() == QDBusMessage::ReplyMessage && !done.arguments().isEmpty() &&
           done.arguments().constFirst().toBool();
}

// MARK: ProgramRun

namespace {

// What every program of the rig runs in: empty XDG folders under the home, the private display and
// bus, the performance log and the accessibility bridge on, software OpenGL, a fixed locale.
QProcessEnvironment programEnvironment(const RunFolders& folders, const QString& display, const QString& busAddress) {
    // Starts from the environment of the test process and takes out what would lead the program
    // back to the surrounding desktop session or change how Qt draws and logs.
    auto environment = QProcessEnvironment::systemEnvironment();
    // Qt's own message pattern and logging rules, so the QML engine's warnings are told apart.
    for (const char* name : {"QT_QPA_PLATFORM", "QT_QUICK_BACKEND", "PELLORA_TEST", "WAYLAND_DISPLAY",
                             "SESSION_MANAGER", "XAUTHORITY", "QT_MESSAGE_PATTERN", "QT_LOGGING_RULES"})
        environment.remove(QString::fromLatin1(name));
    const auto folder = [&](const char* variable, const char* name) {
        const fs::path path = folders.home / name;
        fs::create_directories(path);
        // Owner-only access is what the XDG rules ask of the runtime folder; the other folders
        // simply get the same.
        fs::permissions(path, fs::perms::owner_all, fs::perm_options::replace);
        environment.insert(QString::fromLatin1(variable), QString::fromStdString(path.string()));
    };
    environment.insert(QStringLiteral("HOME"), QString::fromStdString(folders.home.string()));
    folder("XDG_CONFIG_HOME", ".config");
    folder("XDG_DATA_HOME", ".local/share");
    folder("XDG_CACHE_HOME", ".cache");
    folder("XDG_RUNTIME_DIR", "runtime");
    folder("XDG_VIDEOS_DIR", "Videos");
    environment.insert(QStringLiteral("DISPLAY"), display);
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
    environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    environment.insert(QStringLiteral("PELLORA_PERF"), QStringLiteral("1"));
    environment.insert(QStringLiteral("LIBGL_ALWAYS_SOFTWARE"), QStringLiteral("1"));
    environment.insert(QStringLiteral("LANG"), QStringLiteral("en_US.UTF-8"));
    // LC_ALL overrides every other LC_ variable, including any inherited from the surrounding
    // session.
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("en_US.UTF-8"));
    return environment;
}

}  // namespace

// Starts the program and waits up to ten seconds for it to be running. If it does not start, m_pid
// is never set, and Journey::launch reads that as failure.
ProgramRun::ProgramRun(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment,
                       const fs::path& folder) {
    m_process.setProcessEnvironment(environment);
    m_process.setWorkingDirectory(QString::fromStdString(folder.string()));
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.setStandardOutputFile(QProcess::nullDevice());
    // waitForReadyRead wakes on the log, not on the discarded standard output.
    m_process.setReadChannel(QProcess::StandardError);
    // Taken before the start, so that times measured from it include the loading of the process.
    m_started = Clock::now();
    m_process.start(program, arguments);
    if (m_process.waitForStarted(10000)) m_pid = m_process.processId();
}

// Gives the program five seconds to end by itself before killing it, and waits again so that the
// process is collected.
ProgramRun::~ProgramRun() {
    if (m_process.state() == QProcess::NotRunning) return;
    m_process.terminate();
    if (!m_process.waitForFinished(5000)) m_process.kill();
    m_process.waitForFinished(5000);
}

// Sorts whatever has arrived on standard error into the log, the performance marks and the QML
// warnings. A line cut off mid-way waits in m_pending for its end: "perf sho" followed by "wn
// 12\n" is handled as one line. The lines of one chunk share the time at which they were read, so
// marks are only as exact as the polling is frequent.
void ProgramRun::poll() {
    const QByteArray chunk = m_process.readAllStandardError();
    if (chunk.isEmpty()) return;
    const auto now = Clock::now();
    m_pending += QString::fromUtf8(chunk);
    qsizetype end;
    while ((end = m_pending.indexOf(u'\n')) >= 0) {
        const QString line = m_pending.left(end);
        m_pending.remove(0, end + 1);
        m_log += line + u'\n';
        // Cuts off the five characters of the prefix, so "perf shown 12" is stored as "shown 12".
        if (line.startsWith(QStringLiteral("perf ")))
            m_perf.push_back({line.mid(5).toStdString(), now});
        else if (isQmlWarning(line))
            m_qmlWarnings.append(line);
    }
}

// Reads the pipe first, so that warnings already written are included, and then empties the list,
// so that each one is handed out once.
QStringList ProgramRun::takeQmlWarnings() {
    poll();
    return std::exchange(m_qmlWarnings, {});
}

// Sleeps until the program writes something or the bound passes. Loops use it as a pause that ends
// early when there may be news; with a program that has ended it returns at once.
void ProgramRun::waitForOutput(std::chrono::milliseconds bound) {
    if (m_process.state() == QProcess::Running) m_process.waitForReadyRead(static_cast<int>(bound.count()));
    poll();
}

// Finds the first mark with this label read at or after the given time, including marks that had
// arrived before the call. The label must be the whole text or be followed by a space: "play"
// matches "play" and "play 12" but not "playing".
std::optional<Clock::time_point> ProgramRun::waitForPerf(const std::string& label, Clock::time_point from,
                                                         std::chrono::milliseconds bound) {
    const auto deadline = Clock::now() + bound;
    // Remembers how far the marks have been examined, so each round looks only at the new ones.
    std::size_t seen = 0;
    for (;;) {
        poll();
        for (; seen < m_perf.size(); ++seen) {
            const auto& line = m_perf[seen];
            if (line.at < from) continue;
            if (line.text == label || line.text.starts_with(label + " ")) return line.at;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        // Checked only after the marks have been searched, so a bound of zero still gets one look.
        if (left <= 0ms || m_process.state() != QProcess::Running) return std::nullopt;
        m_process.waitForReadyRead(static_cast<int>(std::min(left, 1000ms).count()));
    }
}

// The time returned counts from this call and not from the program's start, so it tells how long
// the program took to end after being asked. It is close to zero for a program that had already
// ended, and empty for one still running at the bound.
std::optional<std::chrono::milliseconds> ProgramRun::waitForExit(std::chrono::milliseconds bound) {
    const auto from = Clock::now();
    if (m_process.state() != QProcess::NotRunning && !m_process.waitForFinished(static_cast<int>(bound.count()))) {
        poll();
        return std::nullopt;
    }
    poll();
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - from);
}

// Must be called while the program runs: once a parent exits, its children pass to another process
// and can no longer be reached from here. The results add to those of earlier calls, so helpers
// seen at different moments are all remembered.
void ProgramRun::noteDescendants() {
    // /proc/<pid>/task/<tid>/children lists each thread's children; walk them down.
    std::vector<qint64> found;
    std::vector<qint64> frontier{m_pid};
    while (!frontier.empty()) {
        const qint64 parent = frontier.back();
        frontier.pop_back();
        const QDir tasks(QStringLiteral("/proc/%1/task").arg(parent));
        for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            std::ifstream file(fs::path(tasks.filePath(task).toStdString()) / "children");
            qint64 child = 0;
            // A thread that ended after the listing has no file to open, and the loop then reads
            // nothing.
            while (file >> child) {
                if (std::find(found.begin(), found.end(), child) != found.end()) continue;
                found.push_back(child);
                frontier.push_back(child);
            }
        }
    }
    for (const qint64 child : found)
        if (std::find(m_descendants.begin(), m_descendants.end(), child) == m_descendants.end())
            m_descendants.push_back(child);
}

// Signal 0 delivers nothing and only reports whether the process can be signalled. Only processes
// recorded by noteDescendants are considered.
std::vector<qint64> ProgramRun::descendantsAlive() const {
    std::vector<qint64> alive;
    for (const qint64 child : m_descendants)
        if (::kill(static_cast<pid_t>(child), 0) == 0) alive.push_back(child);
    return alive;
}

// MARK: Journey

// The program is given absolute folders: relative XDG folders are not valid, and it does not use them.
Journey::Journey(fs::path output) : m_output(fs::absolute(output)) {
    // Deletes everything in the output folder, so each journey begins with an empty home. The
    // folder must hold nothing else worth keeping.
    fs::remove_all(m_output);
    fs::create_directories(m_output / "home");
    m_folders = {.home = m_output / "home", .pictures = m_output};
    if (!PrivateSessionBus::available()) {
        m_unavailable = QStringLiteral("dbus-daemon is not installed");
        return;
    }
    m_screen = std::make_unique<VirtualScreen>(1320, 840);
    if (!m_screen->isRunning()) {
        m_unavailable = QStringLiteral("Xvfb could not start");
        return;
    }
    m_input = std::make_unique<XClient>(m_screen->display());
    if (!m_input->isOpen()) {
        m_unavailable = QStringLiteral("the X server could not be reached");
        return;
    }
    m_bus = std::make_unique<PrivateSessionBus>();
    if (m_bus->address().isEmpty()) m_unavailable = QStringLiteral("the private session bus did not start");
}

// Clients go before the servers they use: the program is ended while its screen and bus still
// exist, so it can shut down in the normal way.
Journey::~Journey() {
    m_tree.reset();
    m_run.reset();
    m_input.reset();
    m_bus.reset();
    m_screen.reset();
}

QString Journey::display() const { return m_screen ? m_screen->display() : QString(); }

QProcessEnvironment Journey::environment() const {
    auto environment = programEnvironment(m_folders, display(), m_bus ? m_bus->address() : QString());
    // Inserted last, so a variable set by the test wins over the rig's own value, and the latest
    // of several values for one name holds.
    for (const auto& [name, value] : m_variables) environment.insert(name, value);
    return environment;
}

// Takes effect at the next launch; a program already running keeps the environment it was started
// with.
void Journey::setVariable(const QString& name, const QString& value) { m_variables.emplace_back(name, value); }

// Ends the previous run first, so only one program is driven at a time. The home folder is kept,
// and a second launch finds what the first one stored there. Without attach there is no tree:
// showing returns nothing, and only the process and its output can be followed.
bool Journey::launch(const QString& program, const QStringList& arguments, bool attach) {
    endRun();
    m_run = std::make_unique<ProgramRun>(program, arguments, environment(), m_output);
    if (!m_run->pid()) return false;
    if (!attach) return true;
    // The process id makes the name of the session bus connection differ from run to run.
    m_tree = std::make_unique<AccessibilityTree>(m_bus->connect(QStringLiteral("pellora-e2e-%1").arg(m_run->pid())));
    // The program joins the accessibility bus once its event loop runs; on a loaded machine the
    // bus's own start can take many seconds.
    const auto deadline = Clock::now() + 120s;
    // Also ends when the program does, so a crash at startup is not waited out for the full two
    // minutes.
    while (Clock::now() < deadline && m_run->isRunning()) {
        if (m_tree->attach(m_run->pid())) {
            pointAtMainWindow();
            return true;
        }
        m_run->waitForOutput(100ms);
    }
    return false;
}

void Journey::endRun() {
    m_tree.reset();
    // The warnings live in the run, so they are moved out before it is destroyed.
    if (m_run) m_endedRunsWarnings += m_run->takeQmlWarnings();
    m_run.reset();
}

QStringList Journey::takeQmlWarnings() {
    QStringList warnings = std::exchange(m_endedRunsWarnings, {});
    if (m_run) warnings += m_run->takeQmlWarnings();
    return warnings;
}

std::vector<AccessibleNode> Journey::showing() const {
    return m_tree ? m_tree->showing() : std::vector<AccessibleNode>{};
}

QStringList Journey::actions(const AccessibleNode& node) const {
    return m_tree ? m_tree->actions(node) : QStringList();
}

bool Journey::doAction(const AccessibleNode& node, const QString& name) const {
    return m_tree && m_tree->doAction(node, name);
}

// Reads the tree until a node matches and returns the first match in tree order. It looks at least
// once, even with a bound of zero, and gives up early when the program ends.
std::optional<AccessibleNode> Journey::waitForNode(const std::function<bool(const AccessibleNode&)>& match,
                                                   std::chrono::milliseconds bound) {
    const auto deadline = Clock::now() + bound;
    for (;;) {
        if (m_run) m_run->poll();
        for (const auto& node : showing())
            if (match(node)) return node;
        if (Clock::now() >= deadline || !m_run || !m_run->isRunning()) return std::nullopt;
        // Anything the program writes (a perf mark, a frame) is a reason to look again.
        m_run->waitForOutput(100ms);
    }
}

// Needs the whole name to be equal, while waitForText accepts it as a part of a longer one.
std::optional<AccessibleNode> Journey::waitForName(const QString& name, std::chrono::milliseconds bound) {
    return waitForNode([&](const AccessibleNode& node) { return node.name == name; }, bound);
}

std::optional<AccessibleNode> Journey::waitForText(const QString& part, std::chrono::milliseconds bound) {
    return waitForNode([&](const AccessibleNode& node) { return node.name.contains(part); }, bound);
}

// Succeeds once the tree can be read and no node matches. An empty list does not count as absence:
// walk always adds the root object, so an empty list means that no program is attached. A program
// that ends while this waits gives false.
bool Journey::waitForNone(const std::function<bool(const AccessibleNode&)>& match, std::chrono::milliseconds bound) {
    const auto deadline = Clock::now() + bound;
    for (;;) {
        if (m_run) m_run->poll();
        const auto nodes = showing();
        if (!nodes.empty() && std::none_of(nodes.begin(), nodes.end(), match)) return true;
        if (Clock::now() >= deadline || !m_run || !m_run->isRunning()) return false;
        m_run->waitForOutput(100ms);
    }
}

// Returns the moment just before the click was sent. Passed to waitForPerf as its start, it leaves
// out marks read before the click.
Clock::time_point Journey::click(const AccessibleNode& node) {
    // A node found while its page slides in is still moving: click where it comes to rest, as a
    // person's pointer follows what it aims at. One that has gone is clicked where it was seen.
    // Of the nodes like it (a page may show two "Play" buttons), the one nearest where it was.
    const auto nearest = [&](QPoint from) -> std::optional<QRect> {
        std::optional<QRect> found;
        int best = 0;
        for (const auto& other : showing()) {
            if (other.name != node.name || other.role != node.role || other.depth != node.depth) continue;
            const int distance = (other.extents.center() - from).manhattanLength();
            if (!found || distance < best) {
                found = other.extents;
                best = distance;
            }
        }
        return found;
    };
    // At rest means in the same place for three reads in a row: on a busy machine the page's
    // animation can miss a frame or two, and one unchanged read is then no proof it has stopped.
    QRect at = node.extents;
    // A node read at x = 100, 60, 40, 40, 40, 40 is clicked at 40: each move resets the count, and
    // the third unchanged read ends the loop. If it never settles, the last place read is used
    // after three seconds.
    int unchanged = 0;
    const auto deadline = Clock::now() + 3s;
    while (Clock::now() < deadline && m_run && m_run->isRunning()) {
        m_run->waitForOutput(50ms);
        const auto now = nearest(at.center());
        if (!now) break;
        if (*now == at) {
            if (++unchanged >= 3) break;
            continue;
        }
        unchanged = 0;
        at = *now;
    }
    const auto sent = Clock::now();
    m_input->click(at.center());
    return sent;
}

// Gives the main window the keyboard and parks the pointer 10 pixels from the right and bottom
// edges of the screen. The coordinates go with the 1320x840 size set in the constructor and must
// stay inside it.
void Journey::pointAtMainWindow() {
    m_input->focusWindow(QStringLiteral("Pellora"));
    m_input->moveTo(QPoint(1310, 830));
}

bool Journey::closeWindow(const QString& title, std::chrono::milliseconds bound) {
    const auto deadline = Clock::now() + bound;
    // Depth 1 holds the top-level windows, directly below the application object, so a button or
    // label with the same text is not mistaken for the window.
    const auto open = [&](const AccessibleNode& node) { return node.depth == 1 && node.name == title; };
    // Qt's X11 reader can hold a message from another client until something else wakes the
    // program, so the request is repeated, as a person clicks again.
    while (Clock::now() < deadline) {
        // With no X window left to ask, a single look at the tree settles the answer. Otherwise
        // the program gets up to two seconds before the request is repeated, so the call can run
        // somewhat past its bound.
        if (!m_input->closeWindow(title)) return waitForNone(open, 0ms);
        if (waitForNone(open, 2s)) return true;
    }
    return false;
}

// Takes a picture of the whole screen, saves it and returns it. The number in the file name keeps
// the pictures in the order they were taken: the first, named "start", becomes "01-start.png". It
// also rises when the grab fails, which leaves a gap.
QImage Journey::picture(const QString& name) {
    if (m_run) m_run->poll();
    QImage image = m_input ? m_input->grab() : QImage();
    const QString file = QStringLiteral("%1-%2.png").arg(++m_pictures, 2, 10, QLatin1Char('0')).arg(name);
    if (!image.isNull()) image.save(QString::fromStdString((m_folders.pictures / file.toStdString()).string()));
    return image;
}

// Writes one line for each node, indented by two spaces per level. A focused button directly below
// the root reads: push button "Play" focused 10,20 80x30, after two spaces.
std::string Journey::describe() const {
    std::ostringstream out;
    for (const auto& node : showing()) {
        out << std::string(static_cast<std::size_t>(node.depth) * 2, ' ') << node.role.toStdString() << " \""
            << node.name.toStdString() << "\" " << (node.focused ? "focused " : "") << node.extents.x() << ','
            << node.extents.y() << ' ' << node.extents.width() << 'x' << node.extents.height() << '\n';
    }
    return out.str();
}

bool isQmlWarning(const QString& line) {
    // "qrc:/…/Foo.qml:12:5: TypeError: …", "file:///…/bar.js:3: ReferenceError: …", a binding loop
    // or a failed assignment at its place, "<Unknown File>: …" where the engine knows none,
    // "QQmlComponent: …", "qml: …" from console.warn, and the engine's "qt.qml." categories.
    static const QRegularExpression located(
        QStringLiteral(R"(^((qrc|file):\S*\.(qml|js|mjs)|<Unknown File>)(:\d+)*: )"));
    static const QRegularExpression engine(
        QStringLiteral(R"(^(QQml\w*: |QQmlApplicationEngine |qml: |js: |qt\.qml\.))"));
    // The patterns are tied to the start of the line, so a file name mentioned further on does not
    // make a line a warning. The two phrases count wherever they stand, because what comes before
    // them varies.
    return located.match(line).hasMatch() || engine.match(line).hasMatch() ||
           line.contains(QStringLiteral("Binding loop detected")) ||
           line.contains(QStringLiteral("items in the process of being created at engine destruction"));
}

// Measures how much of an area is lit and how varied it is, enough to tell a blank picture from
// one with content. It samples every fourth pixel both ways, so a 100x100 area gives 625 samples.
// An area outside the image, or a null image, returns the default facts.
PictureFacts pictureFacts(const QImage& image, const QRect& area) {
    PictureFacts facts;
    const QRect rect = area.intersected(image.rect());
    if (rect.isEmpty()) return facts;
    std::set<QRgb> colours;
    int lit = 0, total = 0;
    for (int y = rect.top(); y <= rect.bottom(); y += 4) {
        for (int x = rect.left(); x <= rect.right(); x += 4) {
            const QRgb pixel = image.pixel(x, y);
            ++total;
            if (qGray(pixel) > 40) ++lit;
            // The mask drops alpha and the low four bits of each channel, so near shades count as
            // one colour: 0x121212 and 0x1F1F1F both become 0x101010.
            colours.insert(pixel & 0xF0F0F0);
        }
    }
    facts.lit = total ? static_cast<double>(lit) / total : 0;
    facts.colours = static_cast<int>(colours.size());
    return facts;
}

}  // namespace pellora::test::window
