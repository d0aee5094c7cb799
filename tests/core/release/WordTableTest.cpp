#include "core/release/WordTable.hpp"

#include <gtest/gtest.h>

namespace pellora::core {
namespace {

using K = Word::Kind;

TEST(WordTable, HoldsEveryKeyOnce) { EXPECT_EQ(words::wordCount(), 325u); }

TEST(WordTable, ClassifiesWords) {
    struct Row {
        std::string_view text;
        K kind;
        bool weak;
        bool strong;
        int value;
    };
    const Row rows[] = {
        {"2160p", K::res, false, false, 2160},
        {"4k", K::res, true, false, 2160},
        {"uhd", K::res, true, false, 2160},
        {"bluray", K::src, false, true, static_cast<int>(Source::bluRay)},
        {"web", K::src, false, false, static_cast<int>(Source::webDL)},
        {"hdr10+", K::hdr, false, false, static_cast<int>(HDRFormat::hdr10Plus)},
        {"dd+", K::audio, false, false, static_cast<int>(AudioCodec::eac3)},
        {"collector's", K::edition, false, false, static_cast<int>(Edition::collectorsEdition)},
        {"vff", K::lang, false, false, static_cast<int>(Language::french)},
        {"ger", K::lang, true, false, static_cast<int>(Language::german)},
        {"hi10p", K::bits, false, false, 10},
        {"korsub", K::flag, false, false, static_cast<int>(ReleaseFlag::hardcodedSubs)},
        {"ova", K::special, false, false, 0},
        {"hd", K::noise, false, false, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        const Word* w = words::lookup(row.text);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->kind, row.kind);
        EXPECT_EQ(w->weak, row.weak);
        EXPECT_EQ(w->strong, row.strong);
        EXPECT_EQ(w->value, row.value);
    }
    EXPECT_EQ(words::lookup("1080"), nullptr);
    EXPECT_EQ(words::lookup("BluRay"), nullptr);
}

TEST(WordTable, ServicesCarryTheirCanonicalCode) {
    struct Row {
        std::string_view word, code;
        bool weak;
    };
    const Row rows[] = {{"amzn", "AMZN", false}, {"amazon", "AMZN", false}, {"dsny", "DSNP", false},
                        {"dnsp", "DSNP", false}, {"atv+", "ATVP", false},   {"hmax", "HMAX", false},
                        {"it", "iT", true},      {"nowtv", "NOW", true},    {"cr", "CR", true},
                        {"max", "MAX", true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.word);
        EXPECT_EQ(words::serviceCode(row.word), row.code);
        const Word* w = words::lookup(row.word);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->kind, K::service);
        EXPECT_EQ(w->code, row.code);
        EXPECT_EQ(w->weak, row.weak);
    }
}

TEST(WordTable, ClassifiesExtensions) {
    EXPECT_EQ(words::extensionKind("mkv"), FileKind::video);
    EXPECT_EQ(words::extensionKind("ts"), FileKind::video);
    EXPECT_EQ(words::extensionKind("srt"), FileKind::subtitle);
    EXPECT_EQ(words::extensionKind("7z"), FileKind::archive);
    EXPECT_EQ(words::extensionKind("nfo"), FileKind::nonMedia);
    EXPECT_EQ(words::extensionKind("mka"), FileKind::nonMedia);
    EXPECT_EQ(words::extensionKind("x264"), std::nullopt);
    EXPECT_EQ(words::extensionKind("MKV"), std::nullopt);
}

TEST(WordTable, SideTables) {
    EXPECT_EQ(words::audioAlias("ddp"), AudioCodec::eac3);
    EXPECT_EQ(words::audioAlias("dtshdma"), AudioCodec::dtsHDMA);
    EXPECT_EQ(words::audioAlias("dtsx"), std::nullopt);
    EXPECT_TRUE(words::isCompleteFollower("boxset"));
    EXPECT_FALSE(words::isCompleteFollower("edition"));
    EXPECT_EQ(words::languageWord("castellano"), Language::spanish);
    EXPECT_EQ(words::languageCode("zho"), Language::chinese);
}

}  // namespace
}  // namespace pellora::core
