#include "base/ProfileLock.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/TempDir.hpp"

namespace pellora::base {
namespace {

// Whether another process could take the lock of `folder` now.
bool freeForAnotherProcess(const std::filesystem::path& folder) {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(ProfileLock::acquire(folder) ? 0 : 1);
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(ProfileLock, OneHolderPerProfileUntilItLetsGo) {
    const test::TempDir dir;
    const auto profile = dir / "data" / "Pellora";
    {
        auto held = ProfileLock::acquire(profile);
        ASSERT_TRUE(held);
        EXPECT_TRUE(std::filesystem::exists(profile / ProfileLock::kFileName));
        EXPECT_FALSE(ProfileLock::acquire(profile)) << "a second holder in the same process";
        EXPECT_FALSE(freeForAnotherProcess(profile));
        EXPECT_TRUE(freeForAnotherProcess(dir / "other" / "Pellora")) << "another profile is its own";
        const ProfileLock moved = std::move(*held);
        EXPECT_FALSE(freeForAnotherProcess(profile));
    }
    EXPECT_TRUE(freeForAnotherProcess(profile));
    EXPECT_TRUE(ProfileLock::acquire(profile));
}

}  // namespace
}  // namespace pellora::base
