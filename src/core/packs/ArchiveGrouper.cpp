/*
 * Turns file paths into archive sets. Each path is cut into folder and name, and the extension of
 * the name decides format, base name and volume number. Files that agree in folder, base and
 * format, ignoring case, share a bucket, and makeSet then sorts the bucket and walks the numbers
 * to list the holes. A closing ".zip" gets its number there, because it depends on the highest
 * part found. Work stays within the arguments and locals; buckets hold pointers into the caller's
 * file list, which must not change during grouping.
 */
#include "core/packs/ArchiveGrouper.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>
#include <unordered_map>

#include "base/text/Text.hpp"

namespace pellora::core {
namespace {

// Volume numbers come from file names and can reach this value, so the loops below test for it
// before adding one; signed overflow would be undefined.
constexpr std::int64_t kMaxNumber = std::numeric_limits<std::int64_t>::max();

// What one file name says about its volume. firstNumber is where numbering starts under that
// naming style: 0 when a plain ".rar" leads "r00", 1 for the others.
struct Classified {
    ArchiveFormat format = ArchiveFormat::other;
    std::string base;
    std::int64_t number = 0;
    bool isZipTail = false;
    std::int64_t firstNumber = 1;
};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Gives nothing when the number doesn't fit 64 bits, so a name with an extremely long numeric
// extension isn't taken for an archive.
std::optional<std::int64_t> parseUnsigned(std::string_view digits) {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

struct PartMarker {
    std::string_view base;
    std::int64_t part = 0;
};

// Reads a trailing "partN" after the last dot, space, underscore or hyphen: "show.part02" gives
// base "show" and part 2. The returned base is a view into the argument and keeps its case, so the
// argument must outlive it.
std::optional<PartMarker> partMarker(std::string_view text) {
    const auto cut = text.find_last_of(". _-");
    if (cut == std::string_view::npos) return std::nullopt;
    const std::string tail = base::toAsciiLower(text.substr(cut + 1));
    // Five characters are "part" plus at least one more, which makes the front() calls below
    // valid.
    if (tail.size() < 5 || !tail.starts_with("part")) return std::nullopt;
    const std::string_view digits = std::string_view(tail).substr(4);
    // A decimal integer: an optional sign, then digits.
    std::string_view unsigned_ = digits;
    if (unsigned_.front() == '+' || unsigned_.front() == '-') unsigned_.remove_prefix(1);
    if (unsigned_.empty() || !std::all_of(unsigned_.begin(), unsigned_.end(), isDigit)) return std::nullopt;
    std::int64_t part = 0;
    // from_chars accepts a leading minus but not a plus, so the plus is dropped first.
    const std::string_view parsed = digits.front() == '+' ? digits.substr(1) : digits;
    const auto [end, error] = std::from_chars(parsed.data(), parsed.data() + parsed.size(), part);
    if (error != std::errc() || end != parsed.data() + parsed.size()) return std::nullopt;
    return PartMarker{text.substr(0, cut), part};
}

bool endsWithCaseless(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() &&
           base::equalsAsciiCaseInsensitive(text.substr(text.size() - suffix.size()), suffix);
}

// Tests the extension from specific to general. Names without a dot, or whose only dot is the
// first character, are no archives.
std::optional<Classified> classify(std::string_view name) {
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    const std::string_view stem = name.substr(0, dot);
    const std::string ext = base::toAsciiLower(name.substr(dot + 1));

    if (ext == "rar") {
        if (const auto marker = partMarker(stem))
            return Classified{ArchiveFormat::rar, std::string(marker->base), marker->part, false, 1};
        // Without a part marker the file is volume 0, the one before ".r00". A set that has ".r00"
        // but no ".rar" therefore reports 0 as missing.
        return Classified{ArchiveFormat::rar, std::string(stem), 0, false, 0};
    }
    // The number 0 is a placeholder; makeSet replaces it once the highest part is known.
    if (ext == "zip") return Classified{ArchiveFormat::zip, std::string(stem), 0, true, 1};
    if (ext == "7z") return Classified{ArchiveFormat::sevenZip, std::string(stem), 1, false, 1};
    // The base is the whole name, extension included, so "x.tar" and "x.tgz" stay separate sets.
    if (ext == "tar" || ext == "gz" || ext == "tgz")
        return Classified{ArchiveFormat::other, std::string(name), 1, false, 1};
    if (ext.size() == 3 && ext[0] >= 'r' && ext[0] <= 'y' && isDigit(ext[1]) && isDigit(ext[2])) {
        // Letters continue the count in hundreds: "r00" is 1, "r99" is 100, "s00" is 101 and "y99"
        // is 800. The added one leaves 0 to the plain ".rar".
        const std::int64_t number = (ext[0] - 'r') * 100 + (ext[1] - '0') * 10 + (ext[2] - '0') + 1;
        return Classified{ArchiveFormat::rar, std::string(stem), number, false, 0};
    }
    if (ext.size() == 3 && ext[0] == 'z' && isDigit(ext[1]) && isDigit(ext[2])) {
        return Classified{ArchiveFormat::zip, std::string(stem), (ext[1] - '0') * 10 + (ext[2] - '0'), false, 1};
    }
    // At least three digits are required, so "x.01" isn't a volume. An inner ".7z", ".zip" or
    // ".rar" is removed from the base and sets the format.
    if (ext.size() >= 3 && std::all_of(ext.begin(), ext.end(), isDigit)) {
        const auto value = parseUnsigned(ext);
        if (!value) return std::nullopt;
        if (endsWithCaseless(stem, ".7z"))
            return Classified{ArchiveFormat::sevenZip, std::string(stem.substr(0, stem.size() - 3)), *value, false, 1};
        if (endsWithCaseless(stem, ".zip"))
            return Classified{ArchiveFormat::zip, std::string(stem.substr(0, stem.size() - 4)), *value, false, 1};
        if (endsWithCaseless(stem, ".rar")) {
            std::string_view base = stem.substr(0, stem.size() - 4);
            if (const auto marker = partMarker(base)) base = marker->base;
            return Classified{ArchiveFormat::rar, std::string(base), *value, false, 1};
        }
        return Classified{ArchiveFormat::other, std::string(stem), *value, false, 1};
    }
    return std::nullopt;
}

struct Item {
    Classified classified;
    const PackFile* file;
};

struct Bucket {
    std::string key;
    ArchiveFormat format = ArchiveFormat::other;
    std::string base;
    std::string dir;
    std::vector<Item> items;
};

// Appends the numbers from `from` to `to` (both included) while the list has room; false once full.
bool appendRange(std::vector<std::int64_t>& missing, std::int64_t from, std::int64_t to) {
    for (std::int64_t n = from; n <= to; ++n) {
        if (missing.size() >= ArchiveGrouper::kMaxMissingVolumes) return false;
        missing.push_back(n);
        if (n == kMaxNumber) break;
    }
    return missing.size() < ArchiveGrouper::kMaxMissingVolumes;
}

// Needs a bucket with at least one item, since it reads the first item and the last volume. It
// changes the bucket: tails are numbered and the items sorted.
ArchiveSet makeSet(Bucket& bucket) {
    // The closing ".zip" of a split ZIP comes after the highest numbered part.
    std::int64_t highest = 0;
    bool hasTail = false;
    for (const Item& item : bucket.items) {
        if (item.classified.isZipTail)
            hasTail = true;
        else
            highest = std::max(highest, item.classified.number);
    }
    // A part numbered at the top of the range leaves no number for the tail; the missing parts below
    // it already mark the set incomplete.
    for (Item& item : bucket.items) {
        // With "x.z01", "x.z02" and "x.zip" the highest is 2 and the tail becomes 3; a lone
        // "x.zip" becomes 1, the first expected number, so nothing is missing.
        if (item.classified.isZipTail) item.classified.number = highest == kMaxNumber ? kMaxNumber : highest + 1;
    }
    std::stable_sort(bucket.items.begin(), bucket.items.end(), [](const Item& a, const Item& b) {
        if (a.classified.number != b.classified.number) return a.classified.number < b.classified.number;
        return a.file->index < b.file->index;
    });

    ArchiveSet set;
    set.id = bucket.key;
    set.format = bucket.format;
    set.baseName = bucket.base;
    set.directory = bucket.dir;
    for (const Item& item : bucket.items) {
        set.volumes.push_back(ArchiveVolume{item.file->index, item.file->path, item.file->size, item.file->offset,
                                            item.classified.number});
    }

    const std::int64_t first = bucket.items.front().classified.firstNumber;
    const std::int64_t last = set.volumes.back().number;
    std::int64_t expected = first;  // the next number that should exist
    bool room = true;
    for (const ArchiveVolume& volume : set.volumes) {
        if (!room) break;
        // A repeated number, or one below the first, fills no hole and must not move the
        // expectation back.
        if (volume.number < expected) continue;
        // Volumes 1, 2 and 5 leave 3 expected when 5 comes up, so 3 and 4 are added.
        if (volume.number > expected) room = appendRange(set.missingVolumes, expected, volume.number - 1);
        if (volume.number == kMaxNumber) {
            expected = kMaxNumber;
            break;
        }
        expected = volume.number + 1;
    }
    const bool anyAboveZero =
        std::any_of(set.volumes.begin(), set.volumes.end(), [](const ArchiveVolume& v) { return v.number > 0; });
    // Parts without a closing ".zip" lack at least that volume: "x.z01" and "x.z02" alone report
    // 3. A full list isn't extended.
    if (set.format == ArchiveFormat::zip && !hasTail && anyAboveZero && last >= first && room) {
        if (last < kMaxNumber) {
            set.missingVolumes.push_back(last + 1);
        } else if (set.missingVolumes.empty()) {
            set.missingVolumes.push_back(kMaxNumber);  // the closing volume cannot even be numbered
        }
    }
    return set;
}

}  // namespace

SplitPath splitPath(std::string_view path) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    // Running one step past the end closes the last piece, so "a//b\c.rar" gives the folder "a/b"
    // and the name "c.rar".
    for (std::size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/' || path[i] == '\\') {
            if (i > start) pieces.push_back(path.substr(start, i - start));
            start = i + 1;
        }
    }
    // An empty path, or one made only of separators, comes back whole as the name.
    if (pieces.empty()) return {{}, std::string(path)};
    SplitPath result;
    result.name = std::string(pieces.back());
    for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
        if (i > 0) result.directory += '/';
        result.directory += pieces[i];
    }
    return result;
}

std::string_view rawValue(ArchiveFormat format) {
    // The enum value is the index here, so the names must follow the order in which ArchiveFormat
    // declares its values.
    static constexpr std::array<std::string_view, 4> names{"rar", "zip", "sevenZip", "other"};
    return names[static_cast<std::size_t>(format)];
}

std::optional<ArchiveFormat> archiveFormatFromRawValue(std::string_view text) {
    for (ArchiveFormat f : {ArchiveFormat::rar, ArchiveFormat::zip, ArchiveFormat::sevenZip, ArchiveFormat::other}) {
        if (rawValue(f) == text) return f;
    }
    return std::nullopt;
}

namespace ArchiveGrouper {

bool isArchiveName(std::string_view path) { return classify(splitPath(path).name).has_value(); }

std::vector<ArchiveSet> group(const std::vector<PackFile>& files) {
    std::vector<Bucket> buckets;
    std::unordered_map<std::string, std::size_t> byKey;
    for (const PackFile& file : files) {
        SplitPath split = splitPath(file.path);
        auto classified = classify(split.name);
        if (!classified) continue;
        // Folder and base are lower-cased, so "A.rar" and "a.r00" meet in one set. The format is
        // part of the key, which keeps "x.rar" and "x.zip" apart; the key also becomes the set's
        // id.
        std::string key = base::toLower(split.directory) + "/" + base::toLower(classified->base) + "|" +
                          std::string(rawValue(classified->format));
        // The size before the push is the index the new bucket will get. Indices stay valid when
        // the vector grows, unlike pointers to buckets.
        auto [it, inserted] = byKey.try_emplace(key, buckets.size());
        if (inserted)
            buckets.push_back(Bucket{std::move(key), classified->format, classified->base, split.directory, {}});
        buckets[it->second].items.push_back(Item{std::move(*classified), &file});
    }
    std::vector<ArchiveSet> sets;
    sets.reserve(buckets.size());
    for (Bucket& bucket : buckets) sets.push_back(makeSet(bucket));
    // Each bucket was created with an item, so every set has a first volume to compare.
    std::stable_sort(sets.begin(), sets.end(), [](const ArchiveSet& a, const ArchiveSet& b) {
        return a.volumes.front().fileIndex < b.volumes.front().fileIndex;
    });
    return sets;
}

}  // namespace ArchiveGrouper
}  // namespace pellora::core
