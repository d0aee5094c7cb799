#include "base/Preferences.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/Files.hpp"
#include "support/PreferencesTestPeer.hpp"
#include "support/TempDir.hpp"

namespace pellora::base {
namespace {

PreferencesTestPeer raw(const Preferences& store) { return {store}; }

TEST(Preferences, CommandLineCoercions) {
    const test::TempDir dir;
    const Preferences prefs(dir / "preferences.json",
                            {"--play", "/tmp/a.mkv", "-yes", "YES", "-no",    "no",    "-one",     "1",     "-zero",
                             "0",      "-t",         "true", "-f",  "FALSE",  "-half", "2.5",      "-word", "abc",
                             "-neg",   "-7",         "-big", "1e3", "-comma", "2,5",   "-dangling"});
    struct Case {
        const char* key;
        std::optional<bool> asBool;
        std::optional<std::int64_t> asInt;
        std::optional<double> asDouble;
    };
    const Case cases[] = {
        {"yes", true, std::nullopt, std::nullopt},
        {"no", false, std::nullopt, std::nullopt},
        {"one", true, 1, 1.0},
        {"zero", false, 0, 0.0},
        {"t", true, std::nullopt, std::nullopt},
        {"f", false, std::nullopt, std::nullopt},
        {"half", true, 2, 2.5},
        {"word", std::nullopt, std::nullopt, std::nullopt},
        {"neg", true, -7, -7.0},
        {"big", true, 1000, 1000.0},
        {"comma", std::nullopt, std::nullopt, std::nullopt},  // never the German decimal comma
        {"dangling", std::nullopt, std::nullopt, std::nullopt},
        {"missing", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(raw(prefs).boolValue(c.key), c.asBool);
        EXPECT_EQ(raw(prefs).intValue(c.key), c.asInt);
        EXPECT_EQ(raw(prefs).doubleValue(c.key), c.asDouble);
    }
    EXPECT_EQ(raw(prefs).stringValue("-play"), "/tmp/a.mkv");
    EXPECT_EQ(raw(prefs).stringValue("word"), "abc");
    EXPECT_TRUE(raw(prefs).boolValue("missing", true));
}

TEST(Preferences, TypedValuesSurviveTheFile) {
    const test::TempDir dir;
    const auto file = dir / "config" / "Pellora" / "preferences.json";
    {
        Preferences prefs(file);
        PreferencesTestPeer::set(prefs, "mockData", true);
        PreferencesTestPeer::set(prefs, "count", std::int64_t{42});
        PreferencesTestPeer::set(prefs, "library.posterWidth", 160.0);
        PreferencesTestPeer::set(prefs, "downloadFolder", "/srv/Filme");
        PreferencesTestPeer::set(prefs, "search.recent", std::vector<std::string>{"b", "a"});
        PreferencesTestPeer::set(prefs, "blob", PreferenceData{0, 1, 2, 254, 255});
        PreferencesTestPeer::set(prefs, "empty", PreferenceData{});
        PreferencesTestPeer::set(prefs, "gone", "x");
        PreferencesTestPeer::remove(prefs, "gone");
    }
    const Preferences again(file);
    EXPECT_EQ(raw(again).value("mockData"), PreferenceValue(true));
    EXPECT_EQ(raw(again).value("count"), PreferenceValue(std::int64_t{42}));
    EXPECT_EQ(raw(again).value("library.posterWidth"), PreferenceValue(160.0));
    EXPECT_EQ(raw(again).value("downloadFolder"), PreferenceValue(std::string("/srv/Filme")));
    EXPECT_EQ(raw(again).stringArrayValue("search.recent"), (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(raw(again).dataValue("blob"), (PreferenceData{0, 1, 2, 254, 255}));
    EXPECT_EQ(raw(again).dataValue("empty"), PreferenceData{});
    EXPECT_FALSE(raw(again).contains("gone"));
    // Numbers read across types, as user defaults do.
    EXPECT_EQ(raw(again).stringValue("library.posterWidth"), "160");
    EXPECT_EQ(raw(again).intValue("library.posterWidth"), 160);
    EXPECT_EQ(raw(again).doubleValue("count"), 42.0);
    EXPECT_EQ(raw(again).stringValue("search.recent"), std::nullopt);
}

TEST(Preferences, OverlayWinsForOneRunAndIsNotSaved) {
    const test::TempDir dir;
    const auto file = dir / "preferences.json";
    {
        Preferences prefs(file, {"-demoSwarm", "YES"});
        PreferencesTestPeer::set(prefs, "demoSwarm", false);
        EXPECT_EQ(raw(prefs).boolValue("demoSwarm"), true);
    }
    EXPECT_EQ(raw(Preferences(file)).boolValue("demoSwarm"), false);
}

TEST(Preferences, ObserversHearRealChangesOutsideTheLock) {
    const test::TempDir dir;
    Preferences prefs(dir / "preferences.json");
    std::vector<std::string> heard;
    const auto token = prefs.addObserver([&](const std::string& key) {
        heard.push_back(key);
        // Reading and writing from inside the callback must not deadlock.
        if (key == "a") PreferencesTestPeer::set(prefs, "echo", raw(prefs).intValue("a").value_or(0));
    });
    PreferencesTestPeer::set(prefs, "a", std::int64_t{1});
    PreferencesTestPeer::set(prefs, "a", std::int64_t{1});  // unchanged: silent
    PreferencesTestPeer::remove(prefs, "never-set");        // nothing removed: silent
    PreferencesTestPeer::set(prefs, "b", "x");
    PreferencesTestPeer::remove(prefs, "b");
    prefs.removeObserver(token);
    PreferencesTestPeer::set(prefs, "a", std::int64_t{2});
    EXPECT_EQ(heard, (std::vector<std::string>{"a", "echo", "b", "b"}));
    EXPECT_EQ(raw(prefs).intValue("echo"), 1);
}

TEST(Preferences, MalformedFileIsMovedAsideNotLost) {
    const test::TempDir dir;
    const auto file = dir / "preferences.json";
    writeFileAtomically(file, "{\"a\": tru");
    Preferences prefs(file);
    EXPECT_FALSE(raw(prefs).contains("a"));
    EXPECT_EQ(readFile(dir / "preferences.json.invalid"), "{\"a\": tru");
    PreferencesTestPeer::set(prefs, "a", true);
    prefs.flush();
    EXPECT_EQ(raw(Preferences(file)).boolValue("a"), true);
}

TEST(Preferences, FailedSaveKeepsTheValueForThisRun) {
    const test::TempDir dir;
    writeFileAtomically(dir / "blocker", "a file where a folder should be");
    Preferences prefs(dir / "blocker" / "preferences.json");
    PreferencesTestPeer::set(prefs, "k", "v");
    try {
        prefs.flush();
        ADD_FAILURE() << "the save succeeded";
    } catch (const PreferencesError& error) {
        EXPECT_EQ(error.userMessage(), "Pellora couldn't save your settings.");
    }
    EXPECT_EQ(raw(prefs).stringValue("k"), "v");
}

// A folder that refuses writes (read-only, or a full disk): the first failure is told, the ones
// after it are not, every change tries again, and a failure after a good write is told again.
TEST(Preferences, AFailingWriteIsToldOnceAndTriedAgainAtTheNextChange) {
    const test::TempDir dir;
    std::atomic<bool> refuse = true;
    std::atomic<int> attempts = 0;
    Preferences prefs(dir / "preferences.json", {}, [&](const std::filesystem::path& file, const std::string& content) {
        ++attempts;
        if (refuse) throw FileError("Pellora couldn't save the file.", "open: No space left on device");
        writeFileAtomically(file, content);
    });
    std::mutex mutex;
    std::vector<std::string> told;
    prefs.addFailureObserver([&](const PreferencesError& error) {
        std::lock_guard lock(mutex);
        told.push_back(error.userMessage() + " / " + error.technicalDetail());
    });
    const auto tell = [&] {
        std::lock_guard lock(mutex);
        return told;
    };
    const auto change = [&](const char* value) {
        PreferencesTestPeer::set(prefs, "k", value);
        try {
            prefs.flush();
        } catch (const PreferencesError&) {
        }
    };
    change("a");
    change("b");
    change("c");
    EXPECT_EQ(attempts.load(), 3);
    EXPECT_EQ(tell(), std::vector<std::string>{"Pellora couldn't save your settings. / open: No space left on device"});

    refuse = false;
    change("d");
    EXPECT_EQ(raw(Preferences(dir / "preferences.json")).stringValue("k"), "d");
    refuse = true;
    change("e");
    EXPECT_EQ(tell().size(), 2u);
}

// A kill between a write's temporary file and its rename leaves the temporary file; the next start
// removes it and nothing else.
TEST(Preferences, TheStoresOwnLeftoversAreRemoved) {
    const test::TempDir dir;
    const auto file = dir / "preferences.json";
    for (const char* name : {".preferences.json.0a1b2c3d.tmp", ".preferences.json.ffffffff.tmp", "keep.tmp",
                             ".preferences.json.notes.tmp", ".other.json.0a1b2c3d.tmp", "preferences.json.invalid"})
        writeFileAtomically(dir / name, "x");
    Preferences prefs(file);
    PreferencesTestPeer::set(prefs, "k", "v");
    prefs.flush();
    prefs.removeLeftovers();
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) left.push_back(entry.path().filename());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{".other.json.0a1b2c3d.tmp", ".preferences.json.notes.tmp", "keep.tmp",
                                              "preferences.json", "preferences.json.invalid"}));
}

TEST(Preferences, ReadsFromManyThreadsWhileWriting) {
    const test::TempDir dir;
    Preferences prefs(dir / "preferences.json");
    PreferencesTestPeer::set(prefs, "n", std::int64_t{0});
    std::atomic<bool> done{false};
    std::vector<std::thread> readers;
    std::atomic<int> bad{0};
    for (int i = 0; i < 3; ++i) {
        readers.emplace_back([&] {
            while (!done) {
                if (!raw(prefs).intValue("n")) ++bad;
            }
        });
    }
    for (std::int64_t i = 1; i <= 20; ++i) PreferencesTestPeer::set(prefs, "n", i);
    done = true;
    for (auto& reader : readers) reader.join();
    EXPECT_EQ(bad, 0);
    prefs.flush();
    EXPECT_EQ(raw(Preferences(dir / "preferences.json")).intValue("n"), 20);
}

// A write the test holds: the writer blocks inside it until the gate opens.
class HeldWrites {
public:
    Preferences::FileWriter writer() {
        return [this](const std::filesystem::path& file, const std::string& content) {
            std::unique_lock lock(m_mutex);
            m_contents.push_back(content);
            m_changed.notify_all();
            m_changed.wait(lock, [this] { return m_open; });
            lock.unlock();
            writeFileAtomically(file, content);
        };
    }
    void awaitWrites(std::size_t count) {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_contents.size() >= count; });
    }
    void open() {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    std::vector<std::string> contents() {
        std::lock_guard lock(m_mutex);
        return m_contents;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_contents;
    bool m_open = false;
};

TEST(Preferences, ChangesNeverWaitForTheDiskAndTheLatestValueWins) {
    const test::TempDir dir;
    const auto file = dir / "preferences.json";
    HeldWrites disk;
    auto prefs = std::make_unique<Preferences>(file, std::vector<std::string>{}, disk.writer());
    PreferencesTestPeer::set(*prefs, "search.recent", std::vector<std::string>{"dune"});
    disk.awaitWrites(1);
    // The first write is stuck on the disk; every change still returns and reads back at once.
    for (int step = 1; step <= 5; ++step) PreferencesTestPeer::set(*prefs, "player.volume", step / 10.0);
    PreferencesTestPeer::set(*prefs, "search.recent", std::vector<std::string>{"alien", "dune"});
    PreferencesTestPeer::remove(*prefs, "player.volume");
    PreferencesTestPeer::set(*prefs, "settings.tab", "library");
    EXPECT_EQ(raw(*prefs).stringArrayValue("search.recent"), (std::vector<std::string>{"alien", "dune"}));
    EXPECT_FALSE(raw(*prefs).contains("player.volume"));
    EXPECT_EQ(raw(*prefs).stringValue("settings.tab"), "library");
    EXPECT_FALSE(std::filesystem::exists(file));

    disk.open();
    prefs.reset();  // quitting waits for the file to hold the last values
    const auto writes = disk.contents();
    ASSERT_EQ(writes.size(), 2U) << "changes made during a write are coalesced into one more";
    const Preferences again(file);
    EXPECT_EQ(raw(again).stringArrayValue("search.recent"), (std::vector<std::string>{"alien", "dune"}));
    EXPECT_FALSE(raw(again).contains("player.volume"));
    EXPECT_EQ(raw(again).stringValue("settings.tab"), "library");
}

TEST(Preferences, FlushWaitsForTheWriteInProgress) {
    const test::TempDir dir;
    const auto file = dir / "preferences.json";
    HeldWrites disk;
    Preferences prefs(file, {}, disk.writer());
    PreferencesTestPeer::set(prefs, "a", std::int64_t{1});
    disk.awaitWrites(1);
    PreferencesTestPeer::set(prefs, "a", std::int64_t{2});
    std::thread opener([&] {
        disk.awaitWrites(1);
        disk.open();
    });
    prefs.flush();
    opener.join();
    EXPECT_EQ(raw(Preferences(file)).intValue("a"), 2);
}

TEST(Preferences, StandardStoreLivesInTheConfigFolder) {
    const test::TempDir dir;
    auto installed = std::make_shared<Preferences>(dir / "p.json", std::vector<std::string>{"-x", "1"});
    Preferences::setStandard(installed);
    EXPECT_EQ(Preferences::standard(), installed);
    Preferences::setStandard(nullptr);
    EXPECT_EQ(Preferences::standard()->file().filename(), "preferences.json");
    EXPECT_EQ(Preferences::standard()->file().parent_path().filename(), "Pellora");
    Preferences::setStandard(nullptr);
}

}  // namespace
}  // namespace pellora::base
