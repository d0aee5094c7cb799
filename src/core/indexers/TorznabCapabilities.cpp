/*
 * Reads a Torznab capabilities document and answers questions about what the indexer can search.
 * An XML reader feeds CapsDelegate, which collects title, limits, search modes and a category
 * tree; parse then checks the outcome and moves the pieces into the result. The query methods walk
 * that result without changing it. The JSON functions work in pairs, each reader expecting the
 * members its writer emits, and the hash at the end covers the same fields as the JSON form.
 */
#include "core/indexers/TorznabCapabilities.hpp"

#include "base/Json.hpp"
#include "base/Numbers.hpp"
#include "base/text/Text.hpp"
#include "base/text/Utf8.hpp"
#include "core/indexers/IndexerError.hpp"
#include "core/indexers/IndexerText.hpp"
#include "core/indexers/TorznabXml.hpp"
#include "core/indexers/XmlEventReader.hpp"

namespace pellora::core {

namespace tx = indexertext;

namespace {

// A missing attribute and one that isn't a whole number both come out absent, so callers apply a
// single default.
std::optional<std::int64_t> wholeNumber(const std::optional<std::string_view>& value) {
    return value ? base::parseInt64(*value) : std::nullopt;
}

// Unknown words count as missing and give the fallback, so a mode marked "maybe" stays available
// when the fallback is true.
bool yesNo(const std::optional<std::string_view>& value, bool fallback) {
    if (!value) return fallback;
    const auto text = base::toLower(*value);
    if (text == "yes" || text == "true" || text == "1") return true;
    if (text == "no" || text == "false" || text == "0") return false;
    return fallback;
}

// Names are trimmed and lower-cased, and empty pieces are dropped: "q, Season,,ep" gives ep, q and
// season. With a trailing comma, start equals the list size, which is still a valid position for
// find and yields one last empty piece.
std::set<std::string> splitParams(std::string_view list) {
    std::set<std::string> params;
    std::size_t start = 0;
    while (start <= list.size()) {
        const auto comma = list.find(',', start);
        const auto end = comma == std::string_view::npos ? list.size() : comma;
        const auto piece = base::trimBlanks(list.substr(start, end - start));
        if (!piece.empty()) params.insert(base::toLower(piece));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return params;
}

// Keeps the parse state between reader events. Open categories wait on the stack until their end
// tags arrive, and inSearching decides whether an otherwise unknown element is a search mode.
class CapsDelegate final : public XmlEventReader::Handler {
public:
    // A category whose end tag hasn't been seen yet, with the finished children gathered so far.
    struct Node {
        std::optional<std::int64_t> id;
        std::string name;
        std::vector<TorznabCategory> children;
    };

    void startElement(std::string_view rawName, const XmlEventReader::Attributes& a) override {
        const auto n = localElementName(rawName);
        // Only the first element sets the root name, so an "error" element deeper in the document
        // isn't taken for an API error.
        if (!rootName) {
            rootName = n;
            if (n == "error") {
                apiError = {wholeNumber(a["code"]).value_or(900), std::string(a["description"].value_or(""))};
                // Nothing after an error root is of use, so reading stops; parse looks at apiError
                // before it looks at the reader's outcome.
                if (reader != nullptr) reader->abort();
                return;
            }
        }
        if (n == "server") {
            const auto title = a["title"];
            serverTitle = title ? std::optional<std::string>(std::string(*title)) : std::nullopt;
        } else if (n == "limits") {
            limits = {.max = wholeNumber(a["max"]), .defaultValue = wholeNumber(a["default"])};
        } else if (n == "searching") {
            inSearching = true;
        } else if (n == "category" || n == "subcat") {
            // Both element names are handled alike, so nesting in the document, not the tag,
            // decides what is a subcategory.
            stack.push_back({wholeNumber(a["id"]), std::string(a["name"].value_or("")), {}});
        } else if (inSearching) {
            // Any remaining element inside the searching block becomes a mode under its own name.
            // It is available unless marked otherwise, and a repeated name replaces the earlier
            // entry.
            modes[n] = {.available = yesNo(a["available"], true),
                        .supportedParams = splitParams(a["supportedParams"].value_or(""))};
        }
    }

    void endElement(std::string_view rawName) override {
        const auto n = localElementName(rawName);
        if (n == "searching") {
            inSearching = false;
        } else if (n == "category" || n == "subcat") {
            if (stack.empty()) return;
            auto node = std::move(stack.back());
            // The pop comes before the id check so that the stack keeps matching the open
            // elements. A node without a usable id is then dropped together with its children.
            stack.pop_back();
            if (!node.id) return;
            TorznabCategory category{
                .id = *node.id, .name = std::move(node.name), .subcategories = std::move(node.children)};
            // With 2040 nested in 2000, the end of 2040 finds 2000 still on the stack and joins
            // its children; the end of 2000 finds the stack empty and joins the top level.
            if (stack.empty()) {
                categories.push_back(std::move(category));
            } else {
                stack.back().children.push_back(std::move(category));
            }
        }
    }

    std::optional<std::string> rootName;
    std::optional<std::pair<std::int64_t, std::string>> apiError;
    std::optional<std::string> serverTitle;
    TorznabLimits limits;
    std::map<std::string, TorznabSearchMode> modes;
    std::vector<TorznabCategory> categories;
    std::vector<Node> stack;
    bool inSearching = false;
    // Not owned, and may be null; it serves only to stop the reader early.
    XmlEventReader* reader = nullptr;
};

// Parents come before their children, and each copy keeps its own subtree: 2000 containing 2040
// gives 2000, still holding 2040, and then 2040.
void flattenInto(const std::vector<TorznabCategory>& categories, std::vector<TorznabCategory>& out) {
    for (const auto& category : categories) {
        out.push_back(category);
        flattenInto(category.subcategories, out);
    }
}

bool containsIn(const std::vector<TorznabCategory>& categories, std::int64_t id) {
    for (const auto& category : categories) {
        if (category.id == id || containsIn(category.subcategories, id)) return true;
    }
    return false;
}

}  // namespace

TorznabCapabilities TorznabCapabilities::parse(std::string_view body) {
    rejectHTMLOrEmptyBody(body);
    CapsDelegate delegate;
    XmlEventReader reader(delegate);
    // The reader needs the delegate at construction, so the link back can only be set afterwards,
    // and it must be in place before parsing starts.
    delegate.reader = &reader;
    const bool ok = reader.parse(body);

    // Tested before the parse outcome because an error root aborts the reader; the indexer's own
    // message must win over a complaint about the XML.
    if (delegate.apiError) throw IndexerError::fromAPIError(delegate.apiError->first, delegate.apiError->second);
    if (!ok) {
        const auto& reason = reader.errorDescription();
        throw IndexerError::malformedResponse("The capabilities document is not valid XML: " +
                                              (reason.empty() ? std::string("unknown error") : reason) + ".");
    }
    // An absent root name also differs from "caps", so a document without elements is reported as
    // "nothing".
    if (delegate.rootName != "caps") {
        throw IndexerError::malformedResponse("Expected a Torznab capabilities document but received <" +
                                              delegate.rootName.value_or("nothing") + ">.");
    }
    // When no modes were listed, a plain text search with "q" is assumed; otherwise supports would
    // refuse every function. fromJSON adds no such default.
    if (delegate.modes.empty()) delegate.modes["search"] = {.available = true, .supportedParams = {"q"}};
    return {.serverTitle = std::move(delegate.serverTitle),
            .limits = delegate.limits,
            .searchModes = std::move(delegate.modes),
            .categories = std::move(delegate.categories)};
}

bool TorznabCapabilities::supports(TorznabSearchFunction function) const {
    const auto found = searchModes.find(std::string(capsElement(function)));
    return found != searchModes.end() && found->second.available;
}

bool TorznabCapabilities::supports(TorznabSearchFunction function, std::string_view param) const {
    if (!supports(function)) return false;
    // The first overload has just found this key, so at() can't throw here.
    const auto& params = searchModes.at(std::string(capsElement(function))).supportedParams;
    // parse stores parameter names in lower case, so the question is lower-cased to match.
    return params.count(base::toLower(param)) > 0;
}

std::vector<TorznabCategory> TorznabCapabilities::flattenedCategories() const {
    std::vector<TorznabCategory> out;
    flattenInto(categories, out);
    return out;
}

bool TorznabCapabilities::containsCategory(std::int64_t id) const { return containsIn(categories, id); }

// JSON form.

void readJson(const base::JsonReader& in, TorznabLimits& out) {
    out.max = in.optional<std::int64_t>("max");
    out.defaultValue = in.optional<std::int64_t>("default");
}

void writeJson(base::JsonWriter& out, const TorznabLimits& value) {
    out.beginObject();
    out.optionalMember("max", value.max);
    out.optionalMember("default", value.defaultValue);
}

void readJson(const base::JsonReader& in, TorznabSearchMode& out) {
    out.available = in.required<bool>("available");
    const auto params = in.required<std::vector<std::string>>("supportedParams");
    // Stored as a JSON array but held as a set, so duplicates in the input collapse.
    out.supportedParams = {params.begin(), params.end()};
}

void writeJson(base::JsonWriter& out, const TorznabSearchMode& value) {
    out.beginObject();
    out.member("available", value.available);
    out.member("supportedParams", std::vector<std::string>(value.supportedParams.begin(), value.supportedParams.end()));
}

void readJson(const base::JsonReader& in, TorznabCategory& out) {
    out.id = in.required<std::int64_t>("id");
    out.name = in.required<std::string>("name");
    // Reads the nested categories through this same function, one level per call. The member is
    // required, which works because the writer emits it even when the list is empty.
    out.subcategories = in.required<std::vector<TorznabCategory>>("subcategories");
}

void writeJson(base::JsonWriter& out, const TorznabCategory& value) {
    out.beginObject();
    out.member("id", value.id);
    out.member("name", value.name);
    out.member("subcategories", value.subcategories);
}

void readJson(const base::JsonReader& in, TorznabCapabilities& out) {
    out.serverTitle = in.optional<std::string>("serverTitle");
    out.limits = in.required<TorznabLimits>("limits");
    out.searchModes = in.required<std::map<std::string, TorznabSearchMode>>("searchModes");
    out.categories = in.required<std::vector<TorznabCategory>>("categories");
}

void writeJson(base::JsonWriter& out, const TorznabCapabilities& value) {
    out.beginObject();
    out.optionalMember("serverTitle", value.serverTitle);
    out.member("limits", value.limits);
    out.member("searchModes", value.searchModes);
    out.member("categories", value.categories);
}

std::string TorznabCapabilities::toJSON() const { return base::toJsonText(*this); }

TorznabCapabilities TorznabCapabilities::fromJSON(std::string_view json) {
    return base::fromJsonText<TorznabCapabilities>(json);
}

}  // namespace pellora::core

namespace {

// The shifted seed makes the result depend on order, so the same values combined in another
// sequence generally hash differently.
void combine(std::size_t& seed, std::size_t value) noexcept {
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

// A child's subtree is hashed completely before it is mixed in, so the nesting contributes to the
// result as well as the ids and names.
std::size_t hashCategory(const pellora::core::TorznabCategory& category) noexcept {
    std::size_t seed = std::hash<std::int64_t>{}(category.id);
    combine(seed, std::hash<std::string>{}(category.name));
    for (const auto& child : category.subcategories) combine(seed, hashCategory(child));
    return seed;
}

}  // namespace

std::size_t std::hash<pellora::core::TorznabCapabilities>::operator()(
    const pellora::core::TorznabCapabilities& c) const noexcept {
    std::size_t seed = c.serverTitle ? std::hash<std::string>{}(*c.serverTitle) : 0;
    for (const auto& limit : {c.limits.max, c.limits.defaultValue}) {
        // A missing limit still mixes in a fixed value, so a lone max and an equal lone default
        // take different paths. Collisions remain possible and are left to the equality
        // comparison.
        combine(seed, limit ? std::hash<std::int64_t>{}(*limit) : 1);
    }
    // std::map and std::set iterate in key order, so equal values combine in the same order.
    for (const auto& [name, mode] : c.searchModes) {
        combine(seed, std::hash<std::string>{}(name));
        combine(seed, mode.available);
        for (const auto& param : mode.supportedParams) combine(seed, std::hash<std::string>{}(param));
    }
    for (const auto& category : c.categories) combine(seed, hashCategory(category));
    return seed;
}
