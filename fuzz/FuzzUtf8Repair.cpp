// Arbitrary bytes through UTF-8 repair and the text functions that take its output.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/text/CanonicalText.hpp"
#include "base/text/Text.hpp"
#include "base/text/Utf8.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace pellora::base;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // Functions given raw bytes must not crash or read out of bounds, whatever they return.
    (void)graphemeCount(bytes);
    (void)trimWhitespaceAndNewlines(bytes);
    (void)scalarCount(bytes);

    const std::string repaired = repairUtf8(bytes);
    if (!isValidUtf8(repaired)) std::abort();
    if (isValidUtf8(bytes) && repaired != bytes) std::abort();
    if (repairUtf8(repaired) != repaired) std::abort();

    const std::string nfc = toNfc(repaired);
    if (!isNfc(nfc) || toNfc(nfc) != nfc || !canonicallyEqual(nfc, toNfd(repaired))) std::abort();

    std::size_t joined = 0;
    for (const std::string_view cluster : graphemeClusters(repaired)) joined += cluster.size();
    if (joined != repaired.size()) std::abort();

    const std::string_view trimmed = trimWhitespaceAndNewlines(repaired);
    if (trimWhitespaceAndNewlines(trimmed) != trimmed || !isValidUtf8(trimmed)) std::abort();
    if (!isValidUtf8(foldCaseAndDiacritics(repaired)) || !isValidUtf8(toUpper(repaired))) std::abort();
    (void)compareNumerically(repaired, nfc);
    return 0;
}
