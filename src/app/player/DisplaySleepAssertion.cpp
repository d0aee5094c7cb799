/*
 * Asks the screen saver for an inhibition and turns to the portal only when that call fails. Each
 * hold and each release takes a new attempt number, and every reply handler carries the number it
 * was sent with. The handlers share the state with the object, so a reply can arrive after the
 * hold has changed or the object is gone. It then either stores its grant or gives it straight
 * back.
 */
#include "app/player/DisplaySleepAssertion.hpp"

#include <optional>
#include <utility>

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace pellora::app {

namespace {

const QString kScreenSaverService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kScreenSaverPath = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString kScreenSaverInterface = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kPortalInterface = QStringLiteral("org.freedesktop.portal.Inhibit");
// The portal's flag for "the session going idle".
constexpr std::uint32_t kInhibitIdle = 8;

}  // namespace

// One inhibition as the bus knows it: the screen saver's cookie or the portal's request handle.
struct Grant {
    std::optional<std::uint32_t> cookie;
    std::optional<QDBusObjectPath> request;
};

// Shared by the object and the handlers of pending replies. A grant is stored only while held is
// true; held without a grant means the reply is still on its way.
struct DisplaySleepAssertion::State {
    explicit State(QDBusConnection c) : bus(std::move(c)) {}

    QDBusConnection bus;
    bool held = false;
    // Counts holds, so a reply knows whether it still answers the current one.
    std::uint64_t attempt = 0;
    std::optional<Grant> grant;

    // Undoes a grant with the call that matches its kind: the screen saver takes its cookie back,
    // while the portal's request is an object of its own that is closed at its path. Neither call
    // waits for an answer.
    void free(const Grant& g) const {
        if (g.cookie) {
            auto call = QDBusMessage::createMethodCall(kScreenSaverService, kScreenSaverPath, kScreenSaverInterface,
                                                       QStringLiteral("UnInhibit"));
            call << *g.cookie;
            bus.send(call);
        } else if (g.request) {
            bus.send(QDBusMessage::createMethodCall(kPortalService, g.request->path(),
                                                    QStringLiteral("org.freedesktop.portal.Request"),
                                                    QStringLiteral("Close")));
        }
    }

    // A reply arrived: keep the grant while the hold it answers is current, else free it at once.
    void granted(std::uint64_t forAttempt, Grant g) {
        // Checking held alone is not enough. Hold, release, hold gives attempts 1, 2 and 3; a late
        // reply to attempt 1 finds held true, yet its grant must be freed, or nothing would
        // remember it.
        if (held && forAttempt == attempt) {
            grant = std::move(g);
        } else {
            free(g);
        }
    }

    // Both services refused: nothing is held, so a later hold tries again.
    void refused(std::uint64_t forAttempt) {
        // A late refusal of an older attempt must not clear the hold that followed it.
        if (forAttempt == attempt) held = false;
    }
};

namespace {

// Runs the handler once when the call finishes, without blocking. The watcher has no parent, so it
// deletes itself afterwards, and the handler goes with it, along with the state it captured.
template <class Handler>
void onReply(QDBusConnection& bus, const QDBusMessage& call, Handler handler) {
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [handler = std::move(handler)](QDBusPendingCallWatcher* w) mutable {
                         handler(QDBusPendingCall(*w));
                         w->deleteLater();
                     });
}

void askPortal(const std::shared_ptr<DisplaySleepAssertion::State>& state, std::uint64_t attempt,
               const QString& reason) {
    auto call =
        QDBusMessage::createMethodCall(kPortalService, kPortalPath, kPortalInterface, QStringLiteral("Inhibit"));
    // The message signature comes from these argument types, so the flag has to stay a 32-bit
    // unsigned integer and the options a QVariantMap for the portal to accept the call.
    call << QString() << kInhibitIdle << QVariantMap{{QStringLiteral("reason"), reason}};
    onReply(state->bus, call, [state, attempt](const QDBusPendingCall& pending) {
        QDBusPendingReply<QDBusObjectPath> reply(pending);
        // A reply of an unexpected type also counts as an error here, so value() is read only from
        // a well-formed answer.
        if (reply.isError()) {
            state->refused(attempt);
            return;
        }
        state->granted(attempt, Grant{.cookie = std::nullopt, .request = reply.value()});
    });
}

void askScreenSaver(const std::shared_ptr<DisplaySleepAssertion::State>& state, std::uint64_t attempt,
                    const QString& reason) {
    auto call = QDBusMessage::createMethodCall(kScreenSaverService, kScreenSaverPath, kScreenSaverInterface,
                                               QStringLiteral("Inhibit"));
    call << QStringLiteral("Pellora") << reason;
    onReply(state->bus, call, [state, attempt, reason](const QDBusPendingCall& pending) {
        QDBusPendingReply<std::uint32_t> reply(pending);
        if (reply.isError()) {
            // The screen saver is not there (or refuses): the portal may still inhibit, unless the
            // hold was given up meanwhile.
            if (state->held && attempt == state->attempt) {
                askPortal(state, attempt, reason);
            } else {
                state->refused(attempt);
            }
            return;
        }
        state->granted(attempt, Grant{.cookie = reply.value(), .request = std::nullopt});
    });
}

}  // namespace

DisplaySleepAssertion::DisplaySleepAssertion() : DisplaySleepAssertion(QDBusConnection::sessionBus()) {}

DisplaySleepAssertion::DisplaySleepAssertion(QDBusConnection bus) : m_state(std::make_shared<State>(std::move(bus))) {}

// Without a grant yet, this only marks the hold as over; the reply still frees its grant later
// through the shared state.
DisplaySleepAssertion::~DisplaySleepAssertion() { release(); }

bool DisplaySleepAssertion::isHeld() const { return m_state->held; }

void DisplaySleepAssertion::setHeld(bool held, const QString& title) {
    auto& s = *m_state;
    if (held == s.held) return;
    if (!held) {
        s.held = false;
        // Makes any reply still under way stale, so that granted frees it instead of storing it.
        ++s.attempt;
        if (s.grant) s.free(*s.grant);
        s.grant.reset();
        return;
    }
    // Leaves held false, so a later call tries again instead of being taken for a repeat.
    if (!s.bus.isConnected()) return;
    // Set before any reply, so a second request made meanwhile returns early and does not ask the
    // bus twice.
    s.held = true;
    askScreenSaver(m_state, ++s.attempt, QStringLiteral("Pellora is playing ") + title);
}

}  // namespace pellora::app
