#pragma once
// The release parser's vocabulary: every known (lower-case) word of release names with its meaning, the
// file-extension kinds, streaming-service codes, audio aliases for glued channel counts and the words that
// make "complete" a pack phrase. Built once on first use (thread-safe), read-only afterwards.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/release/ReleaseVocabulary.hpp"

namespace pellora::core {

// The parser's classification of one known word.
struct Word {
    enum class Kind : std::uint8_t {
        res,
        src,
        codec,
        hdr,
        bits,
        audio,
        lang,
        edition,
        service,
        flag,
        proper,
        repack,
        rerip,
        real,
        special,
        dl,
        noise
    };

    Kind kind = Kind::noise;
    // res: a weak resolution only fills an empty field; lang: a three-letter code; service: an ambiguous word.
    bool weak = false;
    // src: a strong source outranks a weak one.
    bool strong = false;
    // The payload: the enumerator of res, src, codec, hdr, audio, lang, edition or flag; the bit depth of bits.
    std::int16_t value = 0;
    // service: the canonical code ("AMZN"); static storage.
    std::string_view code;

    Resolution resolution() const { return static_cast<Resolution>(value); }
    Source source() const { return static_cast<Source>(value); }
    VideoCodec codec() const { return static_cast<VideoCodec>(value); }
    HDRFormat hdr() const { return static_cast<HDRFormat>(value); }
    AudioCodec audio() const { return static_cast<AudioCodec>(value); }
    Language language() const { return static_cast<Language>(value); }
    Edition edition() const { return static_cast<Edition>(value); }
    ReleaseFlag flag() const { return static_cast<ReleaseFlag>(value); }

    friend bool operator==(const Word&, const Word&) = default;
};

enum class FileKind : std::uint8_t { video, subtitle, archive, nonMedia };

// Everything the parser knows about one lower-case token text, found by one lookup when tokenizing.
struct Lexeme {
    enum Role : std::uint8_t {
        seasonWord = 1,        // "season", "staffel", "series" ...
        episodeWord = 2,       // "episode", "ep", "folge" ...
        extraWord = 4,         // "featurette", "trailer", "ncop" ...
        completeFollower = 8,  // makes "complete" a pack phrase: "series", "collection" ...
        phraseHead = 16,       // begins a phrase of the phrase matcher ("web", "dts", "director" ...)
    };
    std::optional<Word> word;
    std::uint8_t roles = 0;
    std::int8_t month = 0;  // 1-12 for a month name ("mar", "march"), else 0
};

namespace words {

// What the parser knows of a lower-case token text; nullptr for an unknown word. Lives for the process.
const Lexeme* classify(std::string_view lowerText);

// The Word of a lower-case token text; nullptr when it is no key. The pointer lives for the process.
const Word* lookup(std::string_view lowerText);

// The kind of a lower-case file extension without its dot.
std::optional<FileKind> extensionKind(std::string_view lowerExtension);

// The canonical code of a streaming-service word ("amazon" gives "AMZN", "it" gives "iT").
std::string serviceCode(std::string_view word);

// The audio codec named by the letter part of a glued token such as "ddp51".
std::optional<AudioCodec> audioAlias(std::string_view letters);

// Words after "complete" that make it a pack phrase ("complete series").
bool isCompleteFollower(std::string_view lowerText);

// The language of a full language word ("truefrench") or a three-letter code ("ger").
std::optional<Language> languageWord(std::string_view lowerText);
std::optional<Language> languageCode(std::string_view lowerText);

// Number of keys of the Word table.
std::size_t wordCount();

}  // namespace words

}  // namespace pellora::core
