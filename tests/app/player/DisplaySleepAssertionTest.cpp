// The display stays awake exactly while held: the screen saver's inhibition, else the portal's,
// on a private session bus with both services played by this test.
#include <gtest/gtest.h>

#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QObject>
#include <QVariantMap>

#include "app/player/DisplaySleepAssertion.hpp"
#include "support/PrivateSessionBus.hpp"

namespace pellora::app {

// Fake services answer on a private bus while a DisplaySleepAssertion calls them through a second
// connection. Their state is what the tests check: the screen saver keeps the cookies not yet
// released, and the portal counts its open requests, each lowered again by the Close() of a
// FakeRequest. Calls and replies pass through the event loop, so the tests pump until that state
// is reached. A fake must be on the bus before the hold that should find it.
class FakeScreenSaver : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")

public:
    QStringList reasons;
    QList<uint> live;
    uint next = 100;
    bool holdReplies = false;
    QList<QDBusMessage> heldCalls;
    QDBusConnection bus{QStringLiteral("none")};

    // Each parked call gets the next cookie, which counts as live from here on, before the client
    // has read the reply. The replies go out on bus, so offerScreenSaver() must have set it to the
    // serving connection.
    void answerHeld() {
        for (const auto& call : heldCalls) {
            live.append(next);
            bus.send(call.createReply(next++));
        }
        heldCalls.clear();
    }

public Q_SLOTS:
    uint Inhibit(const QString& application, const QString& reason) {
        reasons.append(application + u'|' + reason);
        if (holdReplies) {
            // With a delayed reply Qt sends nothing when the slot returns, so the 0 below never
            // reaches the client. The message is kept because the later reply is made from it, and
            // no cookie is live until then.
            setDelayedReply(true);
            heldCalls.append(message());
            return 0;
        }
        live.append(next);
        return next++;
    }
    void UnInhibit(uint cookie) { live.removeAll(cookie); }
};

// The Q_CLASSINFO name is the interface under which Qt exports the slots. Without it Qt would make
// up a name from the class, and calls to the portal interface would not find them.
class FakePortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Inhibit")

public:
    explicit FakePortal(QDBusConnection bus) : m_bus(std::move(bus)) {}
    QList<uint> flags;
    QStringList reasons;
    int open = 0;

public Q_SLOTS:
    // The body stands below FakeRequest because it creates one, while FakeRequest::Close() needs
    // the full FakePortal.
    QDBusObjectPath Inhibit(const QString&, uint flag, const QVariantMap& options);

private:
    QDBusConnection m_bus;
};

class FakeRequest : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Request")

public:
    explicit FakeRequest(FakePortal& portal) : m_portal(portal) {}

public Q_SLOTS:
    void Close() { --m_portal.open; }

private:
    FakePortal& m_portal;
};

QDBusObjectPath FakePortal::Inhibit(const QString&, uint flag, const QVariantMap& options) {
    flags.append(flag);
    reasons.append(options.value(QStringLiteral("reason")).toString());
    ++open;
    const QString path = QStringLiteral("/org/freedesktop/portal/desktop/request/1_1/t") + QString::number(open);
    // The request object is registered before its path is returned, so a Close() sent to that path
    // finds it. The count is raised first, so the first path ends in "t1".
    m_bus.registerObject(path, new FakeRequest(*this), QDBusConnection::ExportAllSlots);
    return QDBusObjectPath(path);
}

namespace {

using test::pumpUntil;

class DisplaySleepAssertionTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip leaves SetUp at once and the test body does not run, so bus stays null without
        // being used.
        if (!test::PrivateSessionBus::available()) GTEST_SKIP() << "dbus-daemon is not installed";
        bus = std::make_unique<test::PrivateSessionBus>();
        // The fakes and the assertion have a connection each, so the calls cross the bus as they
        // would between two programs.
        services = bus->connect(QStringLiteral("sleep-services"));
        client = bus->connect(QStringLiteral("sleep-client"));
        ASSERT_TRUE(services.isConnected() && client.isConnected());
    }
    void offerScreenSaver() {
        screenSaver.bus = services;
        // The object is registered before the service name, so a client that sees the name also
        // finds the object behind it.
        ASSERT_TRUE(services.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), &screenSaver,
                                            QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(services.registerService(QStringLiteral("org.freedesktop.ScreenSaver")));
    }

    std::unique_ptr<test::PrivateSessionBus> bus;
    // QDBusConnection has no default constructor. A name with no connection behind it gives a
    // disconnected placeholder until SetUp() assigns the real one.
    QDBusConnection services{QStringLiteral("none")};
    QDBusConnection client{QStringLiteral("none")};
    FakeScreenSaver screenSaver;
};

TEST_F(DisplaySleepAssertionTest, HeldWhilePlayingAndReleasedBeforeTheNextHold) {
    offerScreenSaver();
    DisplaySleepAssertion assertion(client);
    assertion.setHeld(true, QStringLiteral("Harbor Lights"));
    assertion.setHeld(true, QStringLiteral("Another Title"));  // keeps the first
    ASSERT_TRUE(pumpUntil([&] { return screenSaver.live.size() == 1; }));
    assertion.setHeld(false, QStringLiteral("Harbor Lights"));
    ASSERT_TRUE(pumpUntil([&] { return screenSaver.live.isEmpty(); }));
    assertion.setHeld(true, QString());
    ASSERT_TRUE(pumpUntil([&] { return screenSaver.live.size() == 1; }));
    // Exactly two reasons arrived for three holds, so the repeated hold for "Another Title" sent
    // no call. An empty title leaves the sentence ending in a space.
    EXPECT_EQ(screenSaver.reasons, (QStringList{QStringLiteral("Pellora|Pellora is playing Harbor Lights"),
                                                QStringLiteral("Pellora|Pellora is playing ")}));
    EXPECT_TRUE(assertion.isHeld());
}

TEST_F(DisplaySleepAssertionTest, AReleaseBeforeTheReplyReleasesAsSoonAsItArrives) {
    offerScreenSaver();
    screenSaver.holdReplies = true;
    DisplaySleepAssertion assertion(client);
    assertion.setHeld(true, QStringLiteral("Harbor Lights"));
    // Waiting until the call is parked makes sure that the release below comes after the request
    // and before its reply.
    ASSERT_TRUE(pumpUntil([&] { return screenSaver.heldCalls.size() == 1; }));
    assertion.setHeld(false, QString());
    screenSaver.answerHeld();
    // The cookie is live although the hold was already given up. Only an UnInhibit call takes it
    // out again, so the assertion must send one when the late reply arrives.
    ASSERT_EQ(screenSaver.live.size(), 1);
    EXPECT_TRUE(pumpUntil([&] { return screenSaver.live.isEmpty(); }));
}

TEST_F(DisplaySleepAssertionTest, DestroyingAHeldAssertionReleasesIt) {
    offerScreenSaver();
    {
        // The inner scope ends the assertion while the bus and both connections are still up, so
        // the release can be sent and then pumped through.
        DisplaySleepAssertion assertion(client);
        assertion.setHeld(true, QStringLiteral("Harbor Lights"));
        ASSERT_TRUE(pumpUntil([&] { return screenSaver.live.size() == 1; }));
    }
    EXPECT_TRUE(pumpUntil([&] { return screenSaver.live.isEmpty(); }));
}

TEST_F(DisplaySleepAssertionTest, WithoutAScreenSaverThePortalInhibitsIdle) {
    FakePortal portal(services);
    ASSERT_TRUE(services.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &portal,
                                        QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(services.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));
    DisplaySleepAssertion assertion(client);
    assertion.setHeld(true, QStringLiteral("Harbor Lights"));
    ASSERT_TRUE(pumpUntil([&] { return portal.open == 1; }));
    EXPECT_EQ(portal.flags, QList<uint>{8});
    EXPECT_EQ(portal.reasons, QStringList{QStringLiteral("Pellora is playing Harbor Lights")});
    assertion.setHeld(false, QString());
    // The portal hands out no cookie. Its release is a Close() on the request path that Inhibit
    // returned, which brings the count back to 0.
    EXPECT_TRUE(pumpUntil([&] { return portal.open == 0; }));
}

TEST_F(DisplaySleepAssertionTest, WithNeitherServiceNothingIsHeldAndALaterHoldTriesAgain) {
    DisplaySleepAssertion assertion(client);
    assertion.setHeld(true, QStringLiteral("Harbor Lights"));
    // The hold may count as held until the failed calls come back, hence the pump. Once it is
    // false, the next setHeld(true) is a new attempt and is not ignored as a repeat.
    ASSERT_TRUE(pumpUntil([&] { return !assertion.isHeld(); }));
    offerScreenSaver();
    assertion.setHeld(true, QStringLiteral("Harbor Lights"));
    EXPECT_TRUE(pumpUntil([&] { return screenSaver.live.size() == 1; }));
}

TEST(DisplaySleepAssertionWithoutBus, DoesNothingAndNeverFails) {
    // The name belongs to no connection, so isHeld() is already false right after the hold, with
    // no event loop turned.
    DisplaySleepAssertion assertion(QDBusConnection(QStringLiteral("no-such-connection")));
    assertion.setHeld(true, QStringLiteral("Harbor Lights"));
    EXPECT_FALSE(assertion.isHeld());
    assertion.setHeld(false, QString());
}

}  // namespace
}  // namespace pellora::app

#include "DisplaySleepAssertionTest.moc"
