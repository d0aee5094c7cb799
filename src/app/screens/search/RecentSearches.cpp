/*
 * Turns the stored JSON text into a list and back, with no state of its own. Recording decodes the
 * old text, puts the new entry in front and encodes the result, so what reading refuses also
 * shapes what is written: unreadable stored text counts as no entries, and the next recorded
 * search replaces it.
 */
#include "app/screens/search/RecentSearches.hpp"

#include <nlohmann/json.hpp>

#include "base/text/Text.hpp"
#include "ui/TextConversion.hpp"

namespace pellora::app {

QStringList decodeRecentSearches(const std::string& stored) {
    const auto json = nlohmann::json::parse(stored, nullptr, false);
    // Parsing without exceptions marks bad text as discarded instead of throwing. A single element
    // that is not a string also empties the whole list: ["dune", 3] gives none.
    if (json.is_discarded() || !json.is_array()) return {};
    QStringList list;
    for (const auto& element : json) {
        if (!element.is_string()) return {};
        list << ui::qtext(element.get<std::string>());
    }
    return list;
}

std::string recordRecentSearch(const std::string& stored, const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return stored;
    const std::string folded = base::foldCase(ui::utf8(trimmed));
    QStringList list{trimmed};
    for (const QString& entry : decodeRecentSearches(stored)) {
        if (list.size() >= kRecentSearchLimit) break;
        // With "Dune" stored, recording " dune " puts "dune" first and skips the old spelling.
        if (base::foldCase(ui::utf8(entry)) != folded) list << entry;
    }
    nlohmann::json array = nlohmann::json::array();
    for (const QString& entry : list) array.push_back(ui::utf8(entry));
    try {
        return array.dump();
    } catch (const nlohmann::json::exception&) {
        return stored;  // not UTF-8 after all: the list stays as it was
    }
}

}  // namespace pellora::app
