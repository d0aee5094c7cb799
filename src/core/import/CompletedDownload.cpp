/*
 * Builds a completed download and computes the hashes for it, its files and their import targets.
 * Each hash folds the fields into one running seed in a fixed order, and the two list and optional
 * helpers serve all three. The fields must stay the same ones that equality compares, since equal
 * values have to hash alike.
 */
#include "core/import/CompletedDownload.hpp"

#include "base/HashCombine.hpp"
#include "base/text/Text.hpp"

namespace pellora::core {

namespace {

template <class T>
void hashOptional(std::size_t& seed, const std::optional<T>& value) {
    // Presence is mixed in before the value, so an absent value and a present zero feed different
    // input to the seed.
    base::hashCombine(seed, value.has_value() ? 1 : 0);
    if (value) base::hashCombine(seed, *value);
}

template <class T>
void hashList(std::size_t& seed, const std::vector<T>& values) {
    // The length goes in first, which marks where the list ends and lets an empty list still
    // contribute.
    base::hashCombine(seed, values.size());
    for (const T& value : values) base::hashCombine(seed, value);
}

}  // namespace

CompletedDownload::CompletedDownload(base::InfoHash infoHash, std::string savePath, std::string releaseName,
                                     std::optional<base::Uuid> grabID, std::vector<CompletedFile> files)
    : infoHash(std::move(infoHash)),
      savePath(std::move(savePath)),
      releaseName(std::move(releaseName)),
      grabID(grabID),
      files(std::move(files)) {}

}  // namespace pellora::core

using namespace pellora::core;

std::size_t std::hash<ImportTarget>::operator()(const ImportTarget& target) const noexcept {
    std::size_t seed = 0;
    // The case index separates payloads that hold the same ids, and it is all that an unmapped
    // target contributes.
    pellora::base::hashCombine(seed, target.value.index());
    std::visit(
        [&](const auto& payload) {
            using P = std::decay_t<decltype(payload)>;
            if constexpr (std::is_same_v<P, ImportTarget::Movie>) {
                pellora::base::hashCombine(seed, payload.titleID);
            } else if constexpr (std::is_same_v<P, ImportTarget::Episodes>) {
                pellora::base::hashCombine(seed, payload.titleID);
                // The count is mixed in before the pairs for the same reason as in hashList; the
                // pairs are folded by hand, season then episode, so their order matters.
                pellora::base::hashCombine(seed, payload.refs.size());
                for (const EpisodeRef& ref : payload.refs) {
                    pellora::base::hashCombine(seed, ref.season);
                    pellora::base::hashCombine(seed, ref.episode);
                }
            } else if constexpr (std::is_same_v<P, ImportTarget::EpisodeIDs>) {
                hashList(seed, payload.ids);
            }
        },
        target.value);
    return seed;
}

std::size_t std::hash<CompletedFile>::operator()(const CompletedFile& file) const noexcept {
    std::size_t seed = 0;
    pellora::base::hashCombine(seed, file.path);
    hashOptional(seed, file.fileIndex);
    hashOptional(seed, file.size);
    pellora::base::hashCombine(seed, file.target);
    return seed;
}

std::size_t std::hash<CompletedDownload>::operator()(const CompletedDownload& download) const noexcept {
    std::size_t seed = 0;
    pellora::base::hashCombine(seed, download.infoHash);
    pellora::base::hashCombine(seed, download.savePath);
    pellora::base::hashCombine(seed, download.releaseName);
    hashOptional(seed, download.grabID);
    // File order affects the result, in step with the ordered comparison of the vectors.
    hashList(seed, download.files);
    return seed;
}
