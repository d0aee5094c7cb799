#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <memory>
#include <thread>
#include <utility>

#include <gtest/gtest.h>

#include "base/Files.hpp"
#include "base/Json.hpp"
#include "core/records/FileSecretStore.hpp"
#include "core/records/KeychainSecretMigration.hpp"
#include "support/TempDir.hpp"

namespace pellora::core {
namespace {

mode_t modeOf(const std::filesystem::path& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

std::map<std::string, std::string> onDisk(const std::filesystem::path& file) {
    return base::fromJsonText<std::map<std::string, std::string>>(base::readFile(file));
}

// A store that counts its look-ups and can be told to fail for given accounts.
class FakeStore : public SecretStore {
public:
    std::map<std::string, std::string> secrets;
    std::map<std::string, SecretStoreError> failures;
    int gets = 0;
    int sets = 0;

    std::optional<std::string> get(const std::string& account) override {
        ++gets;
        if (auto f = failures.find(account); f != failures.end()) throw f->second;
        if (auto s = secrets.find(account); s != secrets.end()) return s->second;
        return std::nullopt;
    }
    void set(const std::string& secret, const std::string& account) override {
        ++sets;
        secrets[account] = secret;
    }
    void remove(const std::string& account) override { secrets.erase(account); }
};

TEST(FileSecretStore, FirstSetCreatesPrivateFolderAndFile) {
    test::TempDir dir;
    const auto file = dir / "a" / "Pellora" / "secrets.json";
    FileSecretStore store(file);
    EXPECT_EQ(store.get("tmdb.credential"), std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(file));

    store.set("k/1", "tmdb.credential");
    EXPECT_EQ(modeOf(file.parent_path()), 0700u);
    EXPECT_EQ(modeOf(dir / "a"), 0700u);
    EXPECT_EQ(modeOf(file), 0600u);
    EXPECT_EQ(base::readFile(file), R"({"tmdb.credential":"k\/1"})");
    EXPECT_EQ(FileSecretStore(file).get("tmdb.credential"), "k/1");
}

TEST(FileSecretStore, ExistingFolderIsLeftAsItIs) {
    test::TempDir dir;
    const auto folder = dir / "Pellora";
    std::filesystem::create_directory(folder);
    ::chmod(folder.c_str(), 0755);
    FileSecretStore store(folder / "secrets.json");
    store.set("x", "a");
    // Only what the store creates gets its modes: the folder may be shared, or another user's.
    EXPECT_EQ(modeOf(folder), 0755u);
    EXPECT_EQ(modeOf(folder / "secrets.json"), 0600u);
    // No temporary file stays behind after the atomic replace.
    int entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder)) ++entries;
    EXPECT_EQ(entries, 1);
}

TEST(FileSecretStore, EmptySecretDeleteAndReplace) {
    test::TempDir dir;
    const auto file = dir / "secrets.json";
    FileSecretStore store(file);
    store.set("", "a");
    EXPECT_EQ(store.get("a"), std::string());
    store.set("one", "b");
    store.set("two", "b");
    EXPECT_EQ(onDisk(file), (std::map<std::string, std::string>{{"a", ""}, {"b", "two"}}));
    const auto before = std::filesystem::last_write_time(file);
    std::filesystem::last_write_time(file, before - std::chrono::hours(1));
    store.remove("never-stored");
    EXPECT_GT(std::filesystem::last_write_time(file), before - std::chrono::hours(1));
    store.remove("a");
    EXPECT_EQ(onDisk(file), (std::map<std::string, std::string>{{"b", "two"}}));
}

TEST(FileSecretStore, DamagedFileStartsEmptyAndIsMovedAside) {
    for (const std::string content : {"[1,2]", "3", R"({"a":1})", "{not json", R"({"a":"x","b":null})"}) {
        test::TempDir dir;
        const auto file = dir / "secrets.json";
        base::writeFileAtomically(file, content, 0600);
        FileSecretStore store(file);
        EXPECT_EQ(store.get("a"), std::nullopt) << content;
        EXPECT_EQ(base::readFile(file), content) << "left untouched until the next change";
        store.set("new", "c");
        EXPECT_EQ(onDisk(file), (std::map<std::string, std::string>{{"c", "new"}}));
        int damaged = 0;
        for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
            if (e.path().filename().string().rfind("secrets.json.damaged-", 0) == 0) {
                ++damaged;
                EXPECT_EQ(base::readFile(e.path()), content);
                EXPECT_EQ(modeOf(e.path()), 0600u);
            }
        }
        EXPECT_EQ(damaged, 1) << content;
        store.set("newer", "c");  // moved aside once only
        int after = 0;
        for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++after;
        EXPECT_EQ(after, 2);
    }
}

TEST(FileSecretStore, FailedWriteReportsFileErrorAndKeepsTheChange) {
    test::TempDir dir;
    // A regular file where the folder should be fails for every user, root included.
    base::writeFileAtomically(dir / "blocker", "x");
    FileSecretStore store(dir / "blocker" / "secrets.json");
    try {
        store.set("s3cret", "a");
        ADD_FAILURE() << "set succeeded";
    } catch (const SecretStoreError& error) {
        EXPECT_EQ(error.kind(), SecretStoreError::Kind::fileError);
        EXPECT_EQ(error.userMessage(), "Pellora couldn't save its secrets file. Check disk space and permissions.");
        EXPECT_EQ(std::string(error.what()).find("s3cret"), std::string::npos);
        EXPECT_EQ(error.technicalDetail().find("s3cret"), std::string::npos);
    }
    EXPECT_EQ(store.get("a"), "s3cret");
    EXPECT_THROW(store.remove("a"), SecretStoreError);
}

TEST(FileSecretStore, FallbackIsCopiedOnceAndEmptyAnswersChangeNothing) {
    test::TempDir dir;
    const auto file = dir / "secrets.json";
    auto fallback = std::make_shared<FakeStore>();
    fallback->secrets = {{"a", "old"}, {"e", ""}};
    fallback->failures.emplace("bad", SecretStoreError::keychain(-5));
    FileSecretStore store(file, fallback);

    EXPECT_EQ(store.get("e"), std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(store.get("a"), "old");
    EXPECT_EQ(onDisk(file), (std::map<std::string, std::string>{{"a", "old"}}));
    const int asked = fallback->gets;
    EXPECT_EQ(store.get("a"), "old");
    EXPECT_EQ(fallback->gets, asked);
    EXPECT_THROW(store.get("bad"), SecretStoreError);
}

TEST(FileSecretStore, ConcurrentSetsKeepEveryAccount) {
    test::TempDir dir;
    const auto file = dir / "secrets.json";
    FileSecretStore store(file);
    std::thread t1([&] {
        for (int i = 0; i < 20; ++i) store.set(std::to_string(i), "a" + std::to_string(i));
    });
    std::thread t2([&] {
        for (int i = 0; i < 20; ++i) store.set(std::to_string(i), "b" + std::to_string(i));
    });
    t1.join();
    t2.join();
    EXPECT_EQ(onDisk(file).size(), 40u);
}

TEST(FileSecretStore, ReadsDoNotWaitForASlowWrite) {
    test::TempDir dir;
    const auto file = dir / "secrets.json";
    std::promise<void> entered;
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    FileSecretStore store(file, nullptr, [&](const std::filesystem::path& path, const std::string& bytes) {
        entered.set_value();
        opened.wait();  // a disk that takes its time
        base::writeFileAtomically(path, bytes, 0600);
    });
    std::thread writer([&] { store.set("key-1", "tmdb.credential"); });
    entered.get_future().wait();
    // The write is stuck on the disk; reads answer from memory at once.
    EXPECT_EQ(store.get("tmdb.credential"), "key-1");
    EXPECT_EQ(store.get("indexer.1"), std::nullopt);
    gate.set_value();
    writer.join();
    EXPECT_EQ(onDisk(file).at("tmdb.credential"), "key-1");
}

TEST(SecretStoreError, Descriptions) {
    EXPECT_EQ(SecretStoreError::keychain(-25293).userMessage(), "Pellora couldn't access the Keychain (error -25293).");
    EXPECT_EQ(SecretStoreError::keychain(2, "No such object").userMessage(),
              "Pellora couldn't access the Keychain (No such object).");
    EXPECT_EQ(SecretStoreError::invalidData().userMessage(), "A saved secret in the Keychain couldn't be read.");
    EXPECT_EQ(SecretStoreError::keychain(1), SecretStoreError::keychain(1, "x"));
    EXPECT_FALSE(SecretStoreError::keychain(1) == SecretStoreError::keychain(2));
}

using KeychainSecretMigration::migrateIfNeeded;
using Outcome = KeychainSecretMigration::Outcome;

struct Flag {
    bool value = false;
    int marks = 0;
    std::function<bool()> check() {
        return [this] { return value; };
    }
    std::function<void()> mark() {
        return [this] {
            value = true;
            ++marks;
        };
    }
};

TEST(KeychainSecretMigration, AlreadyRunTouchesNothing) {
    FakeStore into, legacy;
    Flag flag{.value = true};
    EXPECT_EQ(migrateIfNeeded({"a"}, into, flag.check(), flag.mark(), legacy), Outcome::alreadyRun());
    EXPECT_EQ(into.gets + legacy.gets + flag.marks, 0);
}

TEST(KeychainSecretMigration, EmptyListSetsFlag) {
    FakeStore into, legacy;
    Flag flag;
    EXPECT_EQ(migrateIfNeeded({}, into, flag.check(), flag.mark(), legacy), Outcome::nothingFound());
    EXPECT_TRUE(flag.value);
}

TEST(KeychainSecretMigration, CopiesIntoTheFileStore) {
    test::TempDir dir;
    FileSecretStore into(dir / "secrets.json");
    into.set("", "held");
    FakeStore legacy;
    legacy.secrets = {{"a", "1"}, {"b", "2"}, {"c", "3"}, {"held", "x"}, {"empty", ""}};
    Flag flag;
    EXPECT_EQ(migrateIfNeeded({" a\n", "b", "c", "held", "empty", " \t"}, into, flag.check(), flag.mark(), legacy),
              Outcome::imported(3));
    EXPECT_EQ(onDisk(dir / "secrets.json"),
              (std::map<std::string, std::string>{{"a", "1"}, {"b", "2"}, {"c", "3"}, {"held", ""}}));
    EXPECT_TRUE(flag.value);
    EXPECT_EQ(legacy.secrets.size(), 5u) << "nothing is removed from the legacy store";
    EXPECT_EQ(migrateIfNeeded({"a"}, into, flag.check(), flag.mark(), legacy), Outcome::alreadyRun());
}

TEST(KeychainSecretMigration, FailuresDoNotStopTheWalk) {
    FakeStore into, legacy;
    legacy.secrets = {{"a", "1"}, {"c", "3"}};
    legacy.failures.emplace("b", SecretStoreError::keychain(-25293));
    legacy.failures.emplace("d", SecretStoreError::invalidData());
    Flag flag;
    EXPECT_EQ(migrateIfNeeded({"a", "b", "c"}, into, flag.check(), flag.mark(), legacy),
              Outcome::unreadable("Pellora couldn't access the Keychain (error -25293)."));
    EXPECT_EQ(into.secrets, (std::map<std::string, std::string>{{"a", "1"}, {"c", "3"}}));
    EXPECT_TRUE(flag.value);

    FakeStore into2;
    Flag flag2;
    EXPECT_EQ(migrateIfNeeded({"b", "d"}, into2, flag2.check(), flag2.mark(), legacy),
              Outcome::unreadable("A saved secret in the Keychain couldn't be read."));
}

TEST(KeychainSecretMigration, NothingInLegacyIsNothingFound) {
    FakeStore into, legacy;
    Flag flag;
    EXPECT_EQ(migrateIfNeeded({"a", "b"}, into, flag.check(), flag.mark(), legacy), Outcome::nothingFound());
    EXPECT_TRUE(flag.value);
}

}  // namespace
}  // namespace pellora::core

#include <cstdlib>

#include "core/records/KeychainSecretStore.hpp"

namespace pellora::core {
namespace {

TEST(KeychainSecretStore, NoSessionBusIsAnEmptyStore) {
    test::TempDir runtime;
    const char* oldAddress = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const std::string savedAddress = oldAddress ? oldAddress : "";
    const char* oldRuntime = std::getenv("XDG_RUNTIME_DIR");
    const std::string savedRuntime = oldRuntime ? oldRuntime : "";
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    KeychainSecretStore legacy;
    EXPECT_EQ(legacy.get("tmdb.credential"), std::nullopt);
    EXPECT_NO_THROW(legacy.remove("tmdb.credential"));
    FileSecretStore into(runtime / "secrets.json");
    bool flag = false;
    EXPECT_EQ(KeychainSecretMigration::migrateIfNeeded(
                  {"tmdb.credential"}, into, [&] { return flag; }, [&] { flag = true; }, legacy),
              KeychainSecretMigration::Outcome::nothingFound());
    if (oldAddress) ::setenv("DBUS_SESSION_BUS_ADDRESS", savedAddress.c_str(), 1);
    if (oldRuntime)
        ::setenv("XDG_RUNTIME_DIR", savedRuntime.c_str(), 1);
    else
        ::unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace
}  // namespace pellora::core
