/*
 * Lays files end to end, counting indices from 0: sizes 10 and 5 get the offsets 0 and 10, so the
 * entries must be in torrent order.
 */
#include "core/packs/PackFile.hpp"

namespace pellora::core {

std::vector<PackFile> PackFile::layout(const std::vector<std::pair<std::string, std::int64_t>>& entries) {
    std::vector<PackFile> files;
    files.reserve(entries.size());
    std::int64_t offset = 0;
    for (const auto& [path, size] : entries) {
        files.push_back(PackFile{base::FileIndex{static_cast<std::int64_t>(files.size())}, path, size, offset});
        offset += size;
    }
    return files;
}

}  // namespace pellora::core
