#pragma once
// Keeps the display from dimming and sleeping for lack of input while a video plays: the desktop's
// screen-saver inhibition (org.freedesktop.ScreenSaver) on the session bus, else the desktop
// portal's idle inhibition. Follows its session: held exactly while the session asks. Replies come
// later; a release asked for before the reply releases as soon as the reply arrives. Without a bus,
// or when both services refuse, nothing is held and nothing fails. Main thread only.

#include <cstdint>
#include <memory>

#include <QDBusConnection>
#include <QString>

namespace pellora::app {

class DisplaySleepAssertion {
public:
    // On the session bus.
    DisplaySleepAssertion();
    explicit DisplaySleepAssertion(QDBusConnection bus);
    ~DisplaySleepAssertion();
    DisplaySleepAssertion(const DisplaySleepAssertion&) = delete;
    DisplaySleepAssertion& operator=(const DisplaySleepAssertion&) = delete;

    // Holds (named "Pellora is playing " + title) or releases. Asking for the current state again
    // changes nothing, so a second hold keeps the first name.
    void setHeld(bool held, const QString& title);
    void release() { setHeld(false, {}); }
    // Asked for and not refused (the reply may still be on its way).
    bool isHeld() const;

    struct State;

private:
    std::shared_ptr<State> m_state;
};

}  // namespace pellora::app
