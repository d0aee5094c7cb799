/*
 * Fills the lookups in one pass over the episodes, then drops the titles that proved ambiguous.
 * Where a reference, absolute number or air date repeats, the later episode wins; a repeated title
 * identifies nobody and is removed.
 */
#include "core/packs/PackSeriesContext.hpp"

#include <unordered_set>
#include <utility>

#include "base/text/Text.hpp"
#include "core/release/ReleaseParser.hpp"

namespace pellora::core {

PackSeriesContext::PackSeriesContext(std::string title_, std::vector<std::string> aliases_,
                                     std::vector<PackEpisode> episodes_, std::set<std::int64_t> targetSeasons_)
    : title(std::move(title_)),
      aliases(std::move(aliases_)),
      episodes(std::move(episodes_)),
      targetSeasons(std::move(targetSeasons_)) {
    std::unordered_set<std::string> ambiguous;
    for (const PackEpisode& e : episodes) {
        byRef.insert_or_assign(e.ref, e);
        // Without the season test, a special carrying an absolute number could displace a regular
        // episode.
        if (e.absolute && e.ref.season != 0) byAbsolute.insert_or_assign(*e.absolute, e.ref);
        if (e.airDate) byDate.insert_or_assign(*e.airDate, e.ref);
        if (e.title) {
            std::string key = ReleaseParser::normalizeTitle(*e.title);
            if (base::graphemeCount(key) > 3) {
                if (byTitle.contains(key)) {
                    // The first entry stays in byTitle until the loop ends; erasing it here would
                    // let a third episode of that title back in as unique.
                    ambiguous.insert(std::move(key));
                } else {
                    byTitle.emplace(std::move(key), e.ref);
                }
            }
        }
        if (e.ref.season != 0) regularSeasons.insert(e.ref.season);
    }
    for (const auto& key : ambiguous) byTitle.erase(key);
}

}  // namespace pellora::core
