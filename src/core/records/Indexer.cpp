/*
 * Builds stored indexer records, derives from them the form that searching uses, and converts them
 * to and from JSON. The factories store the address as text; definition parses it again and
 * divides it into a base address and an API path, in a way that depends on the implementation.
 * Nothing derived goes back into the record, and an unusable address shows as an absent
 * definition, not as an error. In JSON, ids are upper-case text and dates are Unix milliseconds.
 */
#include "core/records/Indexer.hpp"

#include "core/records/BuiltInProvider.hpp"

namespace pellora::core {

namespace {

bool isWebURL(const base::Url& url) {
    const auto scheme = url.lowercaseScheme();
    return (scheme == "http" || scheme == "https") && url.host && !url.host->empty();
}

}  // namespace

Indexer Indexer::torznab(std::string name, const base::Url& torznabURL, std::int64_t priority,
                         std::int64_t minimumSeeders, const std::optional<base::Url>& flareSolverrURL, base::Uuid id) {
    Indexer indexer;
    indexer.id = id;
    indexer.name = std::move(name);
    indexer.implementation = "torznab";
    indexer.baseURL = torznabURL.toString();
    if (flareSolverrURL) indexer.flareSolverrURL = flareSolverrURL->toString();
    indexer.enabled = true;
    indexer.priority = priority;
    indexer.minimumSeeders = minimumSeeders;
    // Derived from the id alone, so IndexerDefinition::apiKeyAccount gives the same account for a
    // definition built from this record.
    indexer.credentialRef = indexerAPIKeyAccount(id);
    indexer.createdAt = base::currentDate();
    indexer.updatedAt = base::currentDate();
    return indexer;
}

Indexer Indexer::prowlarr(std::string name, const base::Url& prowlarrURL, std::int64_t priority, base::Uuid id) {
    // Shares the Torznab defaults; the implementation set next is what sends definition into its
    // Prowlarr branch.
    auto indexer = torznab(std::move(name), prowlarrURL, priority, 1, std::nullopt, id);
    indexer.implementation = "prowlarr";
    return indexer;
}

// The enabled state is judged once, at `now`. A definition kept past disabledUntil stays disabled
// until a new one is built.
std::optional<IndexerDefinition> Indexer::definition(base::Date now) const {
    auto url = base::Url::parse(baseURL);
    if (!url || !url->isAbsolute() || !isWebURL(*url)) return std::nullopt;
    auto components = *url;
    // Kept before components.path is trimmed or cleared, because the non-Prowlarr branch still
    // needs the original as the API path.
    const std::string path = components.path;
    components.query.reset();
    components.fragment.reset();

    IndexerDefinition definition;
    if (implementation == "prowlarr") {
        while (!components.path.empty() && components.path.back() == '/') components.path.pop_back();
        if (!components.isValid()) return std::nullopt;
        definition = IndexerDefinition(id, name, components, "prowlarr", "/api/v1", std::nullopt, false, priority,
                                       categories, minimumSeeders, IndexerRateLimit::unlimited(), {});
    } else {
        // A built-in provider may live under a path on a mirror ("https://mirror.example/eztv/"),
        // and its searches are built below that path; other kinds take the path as their API path.
        if (!builtInProvider(implementation)) components.path.clear();
        const base::Url base = components.isValid() ? components : *url;
        std::optional<base::Url> solver;
        // A solver address that does not parse or is not a web URL is left out, and the indexer
        // still gets its definition.
        if (flareSolverrURL) {
            auto parsed = base::Url::parse(*flareSolverrURL);
            if (parsed && isWebURL(*parsed)) solver = std::move(parsed);
        }
        definition = IndexerDefinition(id, name, base, implementation, (path.empty() || path == "/") ? "/api" : path,
                                       std::move(solver), false, priority, categories, minimumSeeders,
                                       IndexerRateLimit::defaultLimit(), {});
    }
    // Replaces the false passed to both constructor calls. A pause ends at its exact time, so
    // disabledUntil equal to `now` counts as over, but an indexer switched off by `enabled` stays
    // off either way.
    definition.enabled = enabled && (!disabledUntil || *disabledUntil <= now);
    return definition;
}

namespace {

base::Uuid readUuid(const base::JsonReader& in) {
    const auto uuid = base::Uuid::parse(in.readString());
    // The dereference below relies on fail not returning.
    if (!uuid) in.fail("is not a UUID");
    return *uuid;
}

base::Date readDate(const base::JsonReader& in) {
    const auto date = base::dateFromUnixMilliseconds(in.readDouble());
    if (!date) in.fail("is not a date");
    return *date;
}

}  // namespace

// Members are assigned one by one, so a failure part way leaves `out` partly overwritten.
void readJson(const base::JsonReader& in, Indexer& out) {
    out.id = readUuid(in.member("id"));
    out.name = in.required<std::string>("name");
    out.implementation = in.required<std::string>("implementation");
    out.baseURL = in.required<std::string>("baseURL");
    out.flareSolverrURL = in.optional<std::string>("flareSolverrURL");
    out.enabled = in.required<bool>("enabled");
    out.priority = in.required<std::int64_t>("priority");
    out.minimumSeeders = in.required<std::int64_t>("minimumSeeders");
    out.categories = in.required<std::vector<std::int64_t>>("categories");
    out.credentialRef = in.optional<std::string>("credentialRef");
    out.failureCount = in.required<std::int64_t>("failureCount");
    // An absent time must clear the field, since `out` may already hold a value.
    const auto disabled = in.optionalMember("disabledUntil");
    out.disabledUntil = disabled ? std::optional<base::Date>(readDate(*disabled)) : std::nullopt;
    const auto success = in.optionalMember("lastSuccessAt");
    out.lastSuccessAt = success ? std::optional<base::Date>(readDate(*success)) : std::nullopt;
    out.createdAt = readDate(in.member("createdAt"));
    out.updatedAt = readDate(in.member("updatedAt"));
}

void writeJson(base::JsonWriter& out, const Indexer& value) {
    out.beginObject();
    out.member("id", value.id.upperText());
    out.member("name", value.name);
    out.member("implementation", value.implementation);
    out.member("baseURL", value.baseURL);
    out.optionalMember("flareSolverrURL", value.flareSolverrURL);
    out.member("enabled", value.enabled);
    out.member("priority", value.priority);
    out.member("minimumSeeders", value.minimumSeeders);
    out.member("categories", value.categories);
    out.optionalMember("credentialRef", value.credentialRef);
    out.member("failureCount", value.failureCount);
    // Absent times are omitted, which the reader turns back into empty fields.
    if (value.disabledUntil) out.member("disabledUntil", base::unixMilliseconds(*value.disabledUntil));
    if (value.lastSuccessAt) out.member("lastSuccessAt", base::unixMilliseconds(*value.lastSuccessAt));
    out.member("createdAt", base::unixMilliseconds(value.createdAt));
    out.member("updatedAt", base::unixMilliseconds(value.updatedAt));
}

void readJson(const base::JsonReader& in, IndexerTag& out) {
    out.indexerId = readUuid(in.member("indexerId"));
    out.tagId = readUuid(in.member("tagId"));
}

void writeJson(base::JsonWriter& out, const IndexerTag& value) {
    out.beginObject();
    out.member("indexerId", value.indexerId.upperText());
    out.member("tagId", value.tagId.upperText());
}

}  // namespace pellora::core
