// Finding and binding libmpv at run time: the candidate list, the first-existing-candidate rule and
// the three load errors.
#include <fstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <asio/io_context.hpp>

#include "player/mpv/MPVLibrary.hpp"
#include "player/mpv/MPVPlaybackEngine.hpp"
#include "support/TempDir.hpp"

namespace pellora::player {
namespace {

using ::testing::ElementsAre;
using Context = MPVLibrary::SearchContext;

// Checks how libmpv is located, opened and bound, from the plain candidate list up to a load that
// runs in the background. The list is computed from an explicit search context, so those rows need
// no library on disk. The failing loads use paths that don't exist, a text file in a library's
// place and a library that lacks a symbol. The successful ones need libmpv installed and compare
// function pointers with the shared instance. The last two tests carry the same errors through a
// background load and on into engine creation.
const std::string kSource = "/src/pellora/src/player/mpv/MPVLibrary.cpp";

TEST(MPVLibraryTest, CandidatesComeInSearchOrder) {
    struct Row {
        std::optional<std::string> environment;
        std::optional<std::string> executable;
        std::vector<std::string> expected;
    };
    // The environment's entry or the one beside the executable comes first, then the bare name,
    // then the source tree's copy. Dropping four trailing components of kSource (the file, mpv,
    // player, src) leaves /src/pellora, to which Vendor/mpv/lib is added. A value such as
    // libmpv.so or libmpv.so.2.1.0 is taken as the library itself, other values as a folder, and
    // an empty one adds no candidate.
    const std::vector<Row> rows = {
        {std::nullopt,
         "/opt/pellora/bin/pellora",
         {"/opt/pellora/bin/../lib/pellora/libmpv.so.2", "libmpv.so.2", "/src/pellora/Vendor/mpv/lib/libmpv.so.2"}},
        {"/opt/mpv", std::nullopt, {"/opt/mpv/libmpv.so.2", "libmpv.so.2", "/src/pellora/Vendor/mpv/lib/libmpv.so.2"}},
        {"/opt/mpv/", std::nullopt, {"/opt/mpv/libmpv.so.2", "libmpv.so.2", "/src/pellora/Vendor/mpv/lib/libmpv.so.2"}},
        {"/opt/mpv/libmpv.so",
         std::nullopt,
         {"/opt/mpv/libmpv.so", "libmpv.so.2", "/src/pellora/Vendor/mpv/lib/libmpv.so.2"}},
        {"/opt/mpv/libmpv.so.2.1.0",
         std::nullopt,
         {"/opt/mpv/libmpv.so.2.1.0", "libmpv.so.2", "/src/pellora/Vendor/mpv/lib/libmpv.so.2"}},
        // The suffix is case-sensitive: upper case names a folder.
        {"/opt/mpv/LIBMPV.SO",
         std::nullopt,
         {"/opt/mpv/LIBMPV.SO/libmpv.so.2", "libmpv.so.2", "/src/pellora/Vendor/mpv/lib/libmpv.so.2"}},
        {"", std::nullopt, {"libmpv.so.2", "/src/pellora/Vendor/mpv/lib/libmpv.so.2"}},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(MPVLibrary::searchPaths(Context{row.environment, row.executable, kSource}), row.expected)
            << row.environment.value_or("(unset)");
    }
}

TEST(MPVLibraryTest, TheProcessCandidatesEndInTheSourceTree) {
    const auto paths = MPVLibrary::searchPaths();
    ASSERT_GE(paths.size(), 3u);
    EXPECT_TRUE(paths.back().ends_with("/Vendor/mpv/lib/libmpv.so.2"));
    // The four parent_path calls drop the file name, lib, mpv and Vendor, which leaves the source
    // root. The source tree therefore has to be present on the machine that runs the test.
    EXPECT_TRUE(std::filesystem::exists(
        std::filesystem::path(paths.back()).parent_path().parent_path().parent_path().parent_path() / "src/player"));
}

TEST(MPVLibraryTest, AMissingPathIsNotFound) {
    try {
        // The explicit optional selects the single-path overload, not the candidate-list one
        // below. FAIL is reached only if nothing was thrown, and it returns from the test.
        MPVLibrary::load(std::optional<std::string>("/nonexistent/libmpv.so.2"));
        FAIL();
    } catch (const MPVLibrary::LoadError& error) {
        EXPECT_EQ(error.kind(), MPVLibrary::LoadError::Kind::notFound);
        EXPECT_EQ(error.userMessage(), "libmpv not found; looked in: /nonexistent/libmpv.so.2");
    }
    try {
        MPVLibrary::load(std::vector<std::string>{"/a/libmpv.so.2", "/b/libmpv.so.2"});
        FAIL();
    } catch (const MPVLibrary::LoadError& error) {
        EXPECT_EQ(error.userMessage(), "libmpv not found; looked in: /a/libmpv.so.2, /b/libmpv.so.2");
    }
}

TEST(MPVLibraryTest, TheFirstExistingCandidateThatFailsToOpenIsTheError) {
    pellora::test::TempDir dir;
    const auto broken = dir / "libmpv.so.2";
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // load looks at the file.
    std::ofstream(broken) << "not a library";
    try {
        // The missing first path is skipped, and the broken file exists, so its failure ends the
        // search. Going on to the bare name could succeed where libmpv is installed, and FAIL
        // would then be reached.
        MPVLibrary::load(std::vector<std::string>{"/nonexistent/libmpv.so.2", broken.string(), "libmpv.so.2"});
        FAIL();
    } catch (const MPVLibrary::LoadError& error) {
        EXPECT_EQ(error.kind(), MPVLibrary::LoadError::Kind::dlopenFailed);
        // Only the prefix is compared, because the rest of the message is the dynamic loader's own
        // wording.
        EXPECT_TRUE(error.userMessage().starts_with("could not load " + broken.string() + ": ")) << error.userMessage();
    }
}

TEST(MPVLibraryTest, AMissingSymbolIsNamedInTableOrder) {
    try {
        MPVLibrary::load(std::optional<std::string>(PELLORA_PARTIAL_LIBMPV));
        FAIL();
    } catch (const MPVLibrary::LoadError& error) {
        EXPECT_EQ(error.kind(), MPVLibrary::LoadError::Kind::missingSymbol);
        EXPECT_EQ(error.userMessage(), "libmpv is missing symbol mpv_error_string");
    }
}

TEST(MPVLibraryTest, TheInstalledLibraryBindsEveryEntryPointOnce) {
    const auto& shared = MPVLibrary::shared();
    ASSERT_TRUE(shared.has_value()) << "libmpv2 is not installed";
    EXPECT_EQ(&MPVLibrary::shared(), &shared);
    EXPECT_NE(shared->renderContextFree, nullptr);
    EXPECT_TRUE(shared->clientAPIAtLeast(2, 0));
    // A bare name carries no folder to check, so the dynamic loader searches for it. As long as
    // that finds the library already open in this process, both tables hold the same function
    // addresses.
    const auto bare = MPVLibrary::load(std::vector<std::string>{"/nonexistent/libmpv.so.2", "libmpv.so.2"});
    EXPECT_EQ(bare.create, shared->create);
}

TEST(MPVLibraryTest, ABackgroundLoadEndsInTheLibraryOrTheSameErrorAsALoadInPlace) {
    pellora::test::TempDir dir;
    const auto broken = dir / "libmpv.so.2";
    std::ofstream(broken) << "not a library";
    struct Row {
        std::vector<std::string> candidates;
        std::optional<MPVLibrary::LoadError::Kind> error;
    };
    const std::vector<Row> rows{
        {{"/nonexistent/libmpv.so.2"}, MPVLibrary::LoadError::Kind::notFound},
        {{broken.string()}, MPVLibrary::LoadError::Kind::dlopenFailed},
        {{PELLORA_PARTIAL_LIBMPV}, MPVLibrary::LoadError::Kind::missingSymbol},
        {{"/nonexistent/libmpv.so.2", "libmpv.so.2"}, std::nullopt},
    };
    for (const auto& row : rows) {
        const MPVLibraryLoad load(row.candidates);
        // Waiting twice shows that the outcome is kept: the second wait must give the same library
        // or throw the same error again.
        for (int twice = 0; twice < 2; ++twice) {
            try {
                const MPVLibrary& library = load.wait();
                EXPECT_FALSE(row.error) << row.candidates.front();
                ASSERT_TRUE(MPVLibrary::shared().has_value());
                EXPECT_EQ(library.create, MPVLibrary::shared()->create);
            } catch (const MPVLibrary::LoadError& error) {
                ASSERT_TRUE(row.error) << error.userMessage();
                EXPECT_EQ(error.kind(), *row.error);
                try {
                    // The load in place supplies the expected text, so the loader's wording
                    // needn't be spelled out here.
                    MPVLibrary::load(row.candidates);
                } catch (const MPVLibrary::LoadError& inPlace) {
                    EXPECT_EQ(error.userMessage(), inPlace.userMessage());
                }
            }
            EXPECT_TRUE(load.ended());
        }
    }
}

TEST(MPVLibraryTest, AFailedBackgroundLoadMakesNoEngineAndSaysWhy) {
    const MPVLibraryLoad load(std::vector<std::string>{"/nonexistent/libmpv.so.2"});
    // This context is never run, so creation has to fail without any work being done on its
    // executor.
    asio::io_context context;
    try {
        MPVPlaybackEngine::create(context.get_executor(), {}, load);
        FAIL();
    } catch (const MPVPlaybackEngine::EngineError& error) {
        EXPECT_EQ(error.kind(), MPVPlaybackEngine::EngineError::Kind::libraryUnavailable);
        EXPECT_EQ(error.userMessage(), "libmpv unavailable: libmpv not found; looked in: /nonexistent/libmpv.so.2");
    }
}

}  // namespace
}  // namespace pellora::player
