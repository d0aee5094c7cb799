#include "core/indexers/TorznabCapabilities.hpp"

#include <nlohmann/json.hpp>

#include "core/indexers/IndexerError.hpp"
#include "core/indexers/IndexerText.hpp"
#include "core/indexers/TorznabXml.hpp"
#include "core/indexers/XmlEventReader.hpp"

namespace pellora::core {

namespace tx = indexertext;

namespace {

std::optional<std::int64_t> wholeNumber(const std::optional<std::string_view>& value) {
    return value ? tx::parseWholeNumber(*value) : std::nullopt;
}

bool yesNo(const std::optional<std::string_view>& value, bool fallback) {
    if (!value) return fallback;
    const auto text = tx::lower(*value);
    if (text == "yes" || text == "true" || text == "1") return true;
    if (text == "no" || text == "false" || text == "0") return false;
    return fallback;
}

std::set<std::string> splitParams(std::string_view list) {
    std::set<std::string> params;
    std::size_t start = 0;
    while (start <= list.size()) {
        const auto comma = list.find(',', start);
        const auto end = comma == std::string_view::npos ? list.size() : comma;
        const auto piece = tx::trimBlanks(list.substr(start, end - start));
        if (!piece.empty()) params.insert(tx::lower(piece));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return params;
}

class CapsDelegate final : public XmlEventReader::Handler {
public:
    struct Node {
        std::optional<std::int64_t> id;
        std::string name;
        std::vector<TorznabCategory> children;
    };

    void startElement(std::string_view rawName, const XmlEventReader::Attributes& a) override {
        const auto n = localElementName(rawName);
        if (!rootName) {
            rootName = n;
            if (n == "error") {
                apiError = {wholeNumber(a["code"]).value_or(900), std::string(a["description"].value_or(""))};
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
            stack.push_back({wholeNumber(a["id"]), std::string(a["name"].value_or("")), {}});
        } else if (inSearching) {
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
            stack.pop_back();
            if (!node.id) return;
            TorznabCategory category{.id = *node.id, .name = std::move(node.name), .subcategories = std::move(node.children)};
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
    XmlEventReader* reader = nullptr;
};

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
    delegate.reader = &reader;
    const bool ok = reader.parse(body);

    if (delegate.apiError) throw IndexerError::fromAPIError(delegate.apiError->first, delegate.apiError->second);
    if (!ok) {
        const auto& reason = reader.errorDescription();
        throw IndexerError::malformedResponse("The capabilities document is not valid XML: " +
                                              (reason.empty() ? std::string("unknown error") : reason) + ".");
    }
    if (delegate.rootName != "caps") {
        throw IndexerError::malformedResponse("Expected a Torznab capabilities document but received <" +
                                              delegate.rootName.value_or("nothing") + ">.");
    }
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
    const auto& params = searchModes.at(std::string(capsElement(function))).supportedParams;
    return params.count(tx::lower(param)) > 0;
}

std::vector<TorznabCategory> TorznabCapabilities::flattenedCategories() const {
    std::vector<TorznabCategory> out;
    flattenInto(categories, out);
    return out;
}

bool TorznabCapabilities::containsCategory(std::int64_t id) const { return containsIn(categories, id); }

// JSON form.

namespace {

using nlohmann::json;

json categoryToJSON(const TorznabCategory& category) {
    json subcategories = json::array();
    for (const auto& child : category.subcategories) subcategories.push_back(categoryToJSON(child));
    return {{"id", category.id}, {"name", category.name}, {"subcategories", std::move(subcategories)}};
}

[[noreturn]] void badKey(const std::string& path) {
    throw base::Error("The saved indexer capabilities couldn't be read.", "missing or mistyped value at " + path);
}

const json& member(const json& object, const char* key, const std::string& path) {
    const auto found = object.find(key);
    if (found == object.end()) badKey(path + "." + key);
    return *found;
}

std::int64_t integerAt(const json& value, const std::string& path) {
    if (!value.is_number_integer()) badKey(path);
    if (value.is_number_unsigned() && value.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) badKey(path);
    return value.get<std::int64_t>();
}

const std::string& stringAt(const json& value, const std::string& path) {
    if (!value.is_string()) badKey(path);
    return value.get_ref<const std::string&>();
}

std::optional<std::int64_t> optionalInteger(const json& object, const char* key, const std::string& path) {
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) return std::nullopt;
    return integerAt(*found, path + "." + key);
}

TorznabCategory categoryFromJSON(const json& value, const std::string& path, int depth) {
    if (!value.is_object() || depth > 64) badKey(path);
    TorznabCategory category;
    category.id = integerAt(member(value, "id", path), path + ".id");
    category.name = stringAt(member(value, "name", path), path + ".name");
    const auto& subcategories = member(value, "subcategories", path);
    if (!subcategories.is_array()) badKey(path + ".subcategories");
    for (std::size_t i = 0; i < subcategories.size(); ++i) {
        category.subcategories.push_back(
            categoryFromJSON(subcategories[i], path + ".subcategories[" + std::to_string(i) + "]", depth + 1));
    }
    return category;
}

}  // namespace

std::string TorznabCapabilities::toJSON() const {
    json limitsJSON = json::object();
    if (limits.max) limitsJSON["max"] = *limits.max;
    if (limits.defaultValue) limitsJSON["default"] = *limits.defaultValue;
    json modes = json::object();
    for (const auto& [name, mode] : searchModes) {
        modes[name] = {{"available", mode.available},
                       {"supportedParams", json(std::vector<std::string>(mode.supportedParams.begin(),
                                                                         mode.supportedParams.end()))}};
    }
    json categoriesJSON = json::array();
    for (const auto& category : categories) categoriesJSON.push_back(categoryToJSON(category));
    json root = {{"limits", std::move(limitsJSON)}, {"searchModes", std::move(modes)}, {"categories", std::move(categoriesJSON)}};
    if (serverTitle) root["serverTitle"] = *serverTitle;
    return root.dump();
}

TorznabCapabilities TorznabCapabilities::fromJSON(std::string_view text) {
    const auto root = json::parse(text.begin(), text.end(), nullptr, false);
    if (root.is_discarded() || !root.is_object()) badKey("$");
    TorznabCapabilities caps;
    if (const auto title = root.find("serverTitle"); title != root.end() && !title->is_null()) {
        caps.serverTitle = stringAt(*title, "$.serverTitle");
    }
    const auto& limits = member(root, "limits", "$");
    if (!limits.is_object()) badKey("$.limits");
    caps.limits = {.max = optionalInteger(limits, "max", "$.limits"),
                   .defaultValue = optionalInteger(limits, "default", "$.limits")};
    const auto& modes = member(root, "searchModes", "$");
    if (!modes.is_object()) badKey("$.searchModes");
    for (const auto& [name, value] : modes.items()) {
        const auto path = "$.searchModes." + name;
        if (!value.is_object()) badKey(path);
        const auto& available = member(value, "available", path);
        if (!available.is_boolean()) badKey(path + ".available");
        const auto& params = member(value, "supportedParams", path);
        if (!params.is_array()) badKey(path + ".supportedParams");
        TorznabSearchMode mode{.available = available.get<bool>(), .supportedParams = {}};
        for (const auto& param : params) mode.supportedParams.insert(stringAt(param, path + ".supportedParams"));
        caps.searchModes[name] = std::move(mode);
    }
    const auto& categories = member(root, "categories", "$");
    if (!categories.is_array()) badKey("$.categories");
    for (std::size_t i = 0; i < categories.size(); ++i) {
        caps.categories.push_back(categoryFromJSON(categories[i], "$.categories[" + std::to_string(i) + "]", 0));
    }
    return caps;
}

}  // namespace pellora::core
