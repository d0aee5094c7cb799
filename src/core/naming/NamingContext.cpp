/*
 * Holds the values one file's name is built from and derives its quality from them. A resolution
 * read from the release name wins, and the probed picture size only fills the gap when the name
 * has none. effectiveParsed and tier both follow that rule, so they agree on the resolution.
 */
#include "core/naming/NamingContext.hpp"

#include <algorithm>
#include <utility>

#include "base/text/Text.hpp"
#include "core/naming/NamingConfig.hpp"

namespace pellora::core {

NamingContext::NamingContext(Kind kind_, std::string title_, std::optional<std::int64_t> year_, SeriesType seriesType_,
                             std::optional<std::int64_t> season_, std::vector<std::int64_t> episodes_,
                             std::vector<std::int64_t> absoluteEpisodes_, std::optional<AirDate> airDate_,
                             std::vector<std::string> episodeTitles_, ParsedRelease parsed_,
                             std::optional<MediaInfo> media_, std::string originalFilename_, std::string ext_)
    : kind(kind_),
      title(std::move(title_)),
      year(year_),
      seriesType(seriesType_),
      season(season_),
      episodes(std::move(episodes_)),
      absoluteEpisodes(std::move(absoluteEpisodes_)),
      airDate(airDate_),
      episodeTitles(std::move(episodeTitles_)),
      parsed(std::move(parsed_)),
      media(std::move(media_)),
      originalFilename(std::move(originalFilename_)),
      ext(base::toLower(ext_)) {
    // Rendering takes the front and back of these lists as the lowest and highest number. The
    // titles are not reordered along with them.
    std::sort(episodes.begin(), episodes.end());
    std::sort(absoluteEpisodes.begin(), absoluteEpisodes.end());
}

ParsedRelease NamingContext::effectiveParsed() const {
    ParsedRelease result = parsed;
    // Works on a copy, so parsed keeps what the name said. A width or height of 0 leaves the
    // resolution unset.
    if (!result.resolution && media && media->width && media->height) {
        result.resolution = closestResolution(*media->width, *media->height);
    }
    return result;
}

QualityTier NamingContext::tier() const {
    // With nothing to complete, the tier comes straight from parsed, which saves copying the
    // release.
    if (parsed.resolution || !media || !media->width || !media->height) return deriveQualityTier(parsed);
    return deriveQualityTier(effectiveParsed());
}

}  // namespace pellora::core
