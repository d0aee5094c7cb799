#pragma once
// The stored form of a quality profile (table `qualityProfile`) with its flattened tier list, and
// the conversions to and from the working form QualityProfileConfig. A stored profile keeps neither
// the score increment, the size preference nor the size overrides: they read back as 1,
// nearPreferred and none.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "base/Date.hpp"
#include "base/Json.hpp"
#include "base/Uuid.hpp"
#include "core/records/db/Record.hpp"
#include "core/release/QualityProfileConfig.hpp"

namespace pellora::core {

// One tier of a stored profile with the allowed flag of the group that held it. `quality` is any
// text; a name that is no tier is skipped when the row becomes a profile.
struct QualityItem {
    std::string quality;
    bool allowed = false;

    friend bool operator==(const QualityItem&, const QualityItem&) = default;
};

void readJson(const base::JsonReader& in, QualityItem& out);
void writeJson(base::JsonWriter& out, const QualityItem& value);

struct QualityProfile {
    base::Uuid id;
    std::string name;
    std::vector<QualityItem> items;
    std::optional<std::vector<QualityGroup>> groups;  // absent in rows written before the column existed
    std::optional<std::string> cutoff;                // a tier's raw name
    bool upgradeAllowed = true;
    std::int64_t minFormatScore = 0;
    std::int64_t cutoffFormatScore = 0;  // the profile's upgrade-until score
    std::map<std::string, std::int64_t> formatScores;
    base::Date createdAt;
    base::Date updatedAt;

    friend bool operator==(const QualityProfile&, const QualityProfile&) = default;
};

// The row form of a profile: items flattened from the groups (one per tier, in ladder order),
// groups always present.
QualityProfile qualityProfileRecord(const QualityProfileConfig& config, base::Date createdAt, base::Date updatedAt);
// The working form of a row: its groups, or one group per item that names a tier when the row has
// none; the cutoff when it names a tier; increment 1, nearPreferred, no overrides.
QualityProfileConfig qualityProfileConfig(const QualityProfile& record);

template <>
struct RecordTraits<QualityProfile> {
    static constexpr std::string_view table = "qualityProfile";
    static constexpr std::size_t keyCount = 1;
    static constexpr auto fields = std::make_tuple(
        column("id", &QualityProfile::id), column("name", &QualityProfile::name),
        column("items", &QualityProfile::items), column("groups", &QualityProfile::groups),
        column("cutoff", &QualityProfile::cutoff), column("upgradeAllowed", &QualityProfile::upgradeAllowed),
        column("minFormatScore", &QualityProfile::minFormatScore),
        column("cutoffFormatScore", &QualityProfile::cutoffFormatScore),
        column("formatScores", &QualityProfile::formatScores), column("createdAt", &QualityProfile::createdAt),
        column("updatedAt", &QualityProfile::updatedAt));
};

}  // namespace pellora::core
