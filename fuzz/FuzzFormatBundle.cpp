// Format bundles are files users share and import: any bytes must either decode or fail with a
// JsonError, a decoded bundle must write out and read back to itself, and importing it never fails.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/Json.hpp"
#include "core/decisions/FormatBundle.hpp"

using pellora::base::JsonError;
using pellora::core::FormatBundle;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    FormatBundle bundle;
    try {
        bundle = FormatBundle::decode(text);
    } catch (const JsonError&) {
        return 0;
    }
    if (FormatBundle::decode(bundle.encoded()) != bundle) std::abort();
    const FormatBundle::Imported imported = bundle.materialize();
    if (imported.formats.size() != bundle.formats.size() || imported.profiles.size() != bundle.profiles.size()) {
        std::abort();
    }
    return 0;
}
