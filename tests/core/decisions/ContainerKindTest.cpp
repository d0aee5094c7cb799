/*
 * Checks two ways of telling a release's container: from fields parsed out of its name, and from
 * the file paths in its metadata. The name route takes one token plus the archive flag and minds
 * letter case, while the file route folds case and has to choose when several extensions appear.
 * Both answer unknown when given nothing. The last test pins the enum's text values.
 */
#include "core/decisions/ContainerKind.hpp"

#include <gtest/gtest.h>

namespace pellora::core {
namespace {

ParsedRelease named(std::optional<std::string> container, bool archive = false) {
    ParsedRelease parsed;
    parsed.container = std::move(container);
    if (archive) parsed.flags.insert(ReleaseFlag::archive);
    return parsed;
}

TEST(ContainerKindTest, GuessFromReleaseName) {
    const struct {
        std::optional<std::string> container;
        bool archive;
        ContainerKind expected;
    } cases[] = {
        {"mp4", false, ContainerKind::mp4},
        {"MP4", false, ContainerKind::unknown},
        {"webm", false, ContainerKind::mkv},
        {"m2ts", false, ContainerKind::transportStream},
        {"mov", false, ContainerKind::unknown},
        {"mov", true, ContainerKind::compressedArchive},
        {"r01", false, ContainerKind::unknown},
        {"r01", true, ContainerKind::compressedArchive},
        {"r00", false, ContainerKind::compressedArchive},
        {std::nullopt, false, ContainerKind::unknown},
        {std::nullopt, true, ContainerKind::compressedArchive},
    };
    // The flag turns an unknown token, or no token at all, into compressedArchive: mov and r01
    // need it, whereas r00 counts as an archive without it.
    for (const auto& c : cases) {
        EXPECT_EQ(guessContainerKind(named(c.container, c.archive)), c.expected) << c.container.value_or("-");
    }
}

TEST(ContainerKindTest, GuessFromMetadataFiles) {
    using V = std::vector<std::string>;
    // File order doesn't matter: mkv and mp4 give mp4 either way round. A mov beside a rar set
    // gives other. Volume extensions need two digits after the r, so a.r42 counts and a.r7
    // doesn't.
    const std::pair<V, ContainerKind> cases[] = {
        {V{}, ContainerKind::unknown},
        {V{"Show/ep.MKV", "Show/info.nfo"}, ContainerKind::mkv},
        {V{"a.mkv", "b.mp4"}, ContainerKind::mp4},
        {V{"b.mp4", "a.mkv"}, ContainerKind::mp4},
        {V{"a.rar", "a.r00", "a.r01"}, ContainerKind::compressedArchive},
        {V{"a.rar", "a.r00", "a.r01", "x.mov"}, ContainerKind::other},
        {V{"a.r7"}, ContainerKind::unknown},
        {V{"a.rx1"}, ContainerKind::unknown},
        {V{"a.r42"}, ContainerKind::compressedArchive},
        {V{"a.001"}, ContainerKind::compressedArchive},
        {V{"notes.txt"}, ContainerKind::unknown},
        {V{"dir.mkv/README"}, ContainerKind::unknown},
        {V{"clip.DivX"}, ContainerKind::avi},
    };
    for (const auto& [files, expected] : cases) {
        // Calling back() on an empty vector is undefined, so the first row gets an empty label.
        EXPECT_EQ(containerKindFromMetadataFiles(files), expected) << (files.empty() ? "" : files.back());
    }
}

TEST(ContainerKindTest, RawValues) {
    EXPECT_EQ(base::fromRawValue<ContainerKind>("transportStream"), ContainerKind::transportStream);
    // Raw values are the enumerator names, not file extensions.
    EXPECT_EQ(base::fromRawValue<ContainerKind>("ts"), std::nullopt);
    EXPECT_EQ(base::rawValue(ContainerKind::compressedArchive), "compressedArchive");
}

}  // namespace
}  // namespace pellora::core
