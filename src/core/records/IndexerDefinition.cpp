/*
 * Normalises the values of a search configuration, names the secret-store account of its API key,
 * and converts the configuration and its rate limit to and from JSON. The constructors correct
 * out-of-range numbers, while the JSON readers assign the members directly and so bypass that
 * correction. Values decoded from JSON may therefore break the ranges that constructed ones keep.
 */
#include "core/records/IndexerDefinition.hpp"

#include <cmath>

namespace pellora::core {

// Not-a-number needs its own test because comparing it with 0 is always false. For example, (-2,
// 0) becomes an interval of 0 and a burst of 1, while positive infinity passes unchanged.
IndexerRateLimit::IndexerRateLimit(double interval, std::int64_t burstCount)
    : minInterval(std::isnan(interval) || interval < 0 ? 0 : interval), burst(burstCount < 1 ? 1 : burstCount) {}

// Only the minimum seeders are corrected here, so -3 becomes 0; the rate limit was already
// corrected if its own constructor built it.
IndexerDefinition::IndexerDefinition(base::Uuid id_, std::string name_, base::Url baseURL_, std::string implementation_,
                                     std::string apiPath_, std::optional<base::Url> flareSolverrURL_, bool enabled_,
                                     std::int64_t priority_, std::vector<std::int64_t> categories_,
                                     std::int64_t minimumSeeders_, IndexerRateLimit rateLimit_,
                                     std::vector<std::string> tags_)
    : id(id_),
      name(std::move(name_)),
      implementation(std::move(implementation_)),
      baseURL(std::move(baseURL_)),
      apiPath(std::move(apiPath_)),
      flareSolverrURL(std::move(flareSolverrURL_)),
      enabled(enabled_),
      priority(priority_),
      categories(std::move(categories_)),
      minimumSeeders(minimumSeeders_ < 0 ? 0 : minimumSeeders_),
      rateLimit(rateLimit_),
      tags(std::move(tags_)) {}

// The id is in lower case here but in upper case in JSON. Changing the case here would name a
// different account, and keys already stored would not be found under it.
std::string indexerAPIKeyAccount(const base::Uuid& id) { return "indexer." + id.lowerText() + ".apikey"; }

std::string IndexerDefinition::apiKeyAccount() const { return indexerAPIKeyAccount(id); }

namespace {

base::Url readUrl(const base::JsonReader& in) {
    auto url = base::Url::parse(in.readString());
    if (!url) in.fail("is not a URL");
    return *url;
}

}  // namespace

// Goes around the correcting constructor: a burst of 0 in the JSON stays 0.
void readJson(const base::JsonReader& in, IndexerRateLimit& out) {
    out.minInterval = in.required<double>("minInterval");
    out.burst = in.required<std::int64_t>("burst");
}

void writeJson(base::JsonWriter& out, const IndexerRateLimit& value) {
    out.beginObject();
    out.member("minInterval", value.minInterval);
    out.member("burst", value.burst);
}

void readJson(const base::JsonReader& in, IndexerDefinition& out) {
    const auto id = base::Uuid::parse(in.required<std::string>("id"));
    // Fetches the member again so that the failure is raised on "id" and not on the whole object.
    if (!id) in.member("id").fail("is not a UUID");
    out.id = *id;
    out.name = in.required<std::string>("name");
    out.implementation = in.required<std::string>("implementation");
    out.baseURL = readUrl(in.member("baseURL"));
    out.apiPath = in.required<std::string>("apiPath");
    // An absent solver resets the field, matching the writer, which omits it.
    const auto solver = in.optionalMember("flareSolverrURL");
    out.flareSolverrURL = solver ? std::optional<base::Url>(readUrl(*solver)) : std::nullopt;
    out.enabled = in.required<bool>("enabled");
    out.priority = in.required<std::int64_t>("priority");
    out.categories = in.required<std::vector<std::int64_t>>("categories");
    out.minimumSeeders = in.required<std::int64_t>("minimumSeeders");
    out.rateLimit = in.required<IndexerRateLimit>("rateLimit");
    out.tags = in.required<std::vector<std::string>>("tags");
}

void writeJson(base::JsonWriter& out, const IndexerDefinition& value) {
    out.beginObject();
    out.member("id", value.id.upperText());
    out.member("name", value.name);
    out.member("implementation", value.implementation);
    out.member("baseURL", value.baseURL.toString());
    out.member("apiPath", value.apiPath);
    if (value.flareSolverrURL) out.member("flareSolverrURL", value.flareSolverrURL->toString());
    out.member("enabled", value.enabled);
    out.member("priority", value.priority);
    out.member("categories", value.categories);
    out.member("minimumSeeders", value.minimumSeeders);
    out.member("rateLimit", value.rateLimit);
    out.member("tags", value.tags);
}

}  // namespace pellora::core
