/*
 * Turns a fixed table into custom format configurations once and hands out references to them. A
 * row's position ties everything together: build() derives the format's id from it, and the named
 * accessors index the finished vector by it.
 */
#include "core/decisions/BuiltInFormats.hpp"

#include <fmt/format.h>

namespace pellora::core::BuiltInFormats {
namespace {

using T = SpecificationType;

// The values stay plain text here; they are interpreted only when a format is compiled.
struct Entry {
    const char* name;
    std::vector<std::pair<T, const char*>> specs;
};

std::vector<CustomFormatConfig> build() {
    // Row order is part of the stored data. A row inserted or moved shifts the ids of those after
    // it, so saved scores would point at other formats, and the accessors would return the wrong
    // entries. A new format belongs at the end.
    const Entry entries[] = {
        {"Dolby Vision", {{T::hdr, "dolbyVision"}}},
        {"HDR10+", {{T::hdr, "hdr10+"}}},
        {"HDR10", {{T::hdr, "hdr10"}, {T::hdr, "hdr"}}},
        {"Atmos", {{T::audioCodec, "atmos"}}},
        {"Lossless audio",
         {{T::audioCodec, "trueHD"},
          {T::audioCodec, "dtsHDMA"},
          {T::audioCodec, "dtsX"},
          {T::audioCodec, "flac"},
          {T::audioCodec, "pcm"}}},
        {"x265 (HEVC)", {{T::videoCodec, "h265"}}},
        {"Proper/Repack", {{T::releaseFlag, "proper"}, {T::releaseFlag, "repack"}}},
        {"Freeleech", {{T::indexerFlag, "freeleech"}}},
        {"Hardcoded subs", {{T::releaseFlag, "hardcodedSubs"}}},
        {"3D", {{T::releaseFlag, "threeD"}}},
        {"Low-quality groups", {{T::releaseGroup, "YIFY|YTS|aXXo|FGT|nSD|ION10|TeKno|KORSUB"}}},
        {"Dual audio", {{T::releaseTitle, "\\bdual[ ._-]?audio\\b"}, {T::language, "multi"}}},
        {"Anime web groups", {{T::releaseGroup, "SubsPlease|Erai-raws|ASW|Judas|EMBER|Tsundere-Raws"}}},
        {"Anime BD groups", {{T::releaseGroup, "Beatrice-Raws|sam|Kametsu|Vodes|JySzE|CtrlHD"}}},
    };
    std::vector<CustomFormatConfig> formats;
    int number = 1;
    for (const Entry& entry : entries) {
        CustomFormatConfig format;
        // The first row gets the id ending in 000000000001. The parse result is dereferenced
        // unchecked, which relies on the prefix and twelve padded digits forming a valid UUID.
        format.id = *base::Uuid::parse(fmt::format("70656C6C-0000-4000-8000-{:012d}", number++));
        format.name = entry.name;
        for (const auto& [type, value] : entry.specs) format.specifications.emplace_back("", type, value);
        formats.push_back(std::move(format));
    }
    return formats;
}

}  // namespace

const std::vector<CustomFormatConfig>& all() {
    // The vector is const once built, so references to its elements stay good for as long as the
    // static lives.
    static const std::vector<CustomFormatConfig> formats = build();
    return formats;
}

// Each index is one less than the number in the id: dolbyVision() is row 0 with number 1,
// animeBDGroups() row 13 with number 14. These must change together with the table.
const CustomFormatConfig& dolbyVision() { return all()[0]; }
const CustomFormatConfig& hdr10Plus() { return all()[1]; }
const CustomFormatConfig& hdr10() { return all()[2]; }
const CustomFormatConfig& atmos() { return all()[3]; }
const CustomFormatConfig& losslessAudio() { return all()[4]; }
const CustomFormatConfig& hevc() { return all()[5]; }
const CustomFormatConfig& properRepack() { return all()[6]; }
const CustomFormatConfig& freeleech() { return all()[7]; }
const CustomFormatConfig& hardcodedSubs() { return all()[8]; }
const CustomFormatConfig& threeD() { return all()[9]; }
const CustomFormatConfig& lowQualityGroups() { return all()[10]; }
const CustomFormatConfig& dualAudio() { return all()[11]; }
const CustomFormatConfig& animeWebGroups() { return all()[12]; }
const CustomFormatConfig& animeBDGroups() { return all()[13]; }

}  // namespace pellora::core::BuiltInFormats
