#pragma once
// Read-only hashed tables keyed by text that are looked up by string_view without building a string.

#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace pellora::core {

struct TransparentStringHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
};

template <class V>
using StringMap = std::unordered_map<std::string, V, TransparentStringHash, std::equal_to<>>;
using StringSet = std::unordered_set<std::string, TransparentStringHash, std::equal_to<>>;

// Calls f for every space-separated word of a list text.
template <class F>
void forEachWord(std::string_view list, F&& f) {
    std::size_t i = 0;
    while (i < list.size()) {
        while (i < list.size() && list[i] == ' ') ++i;
        std::size_t j = i;
        while (j < list.size() && list[j] != ' ') ++j;
        if (j > i) f(list.substr(i, j - i));
        i = j;
    }
}

inline StringSet makeStringSet(std::string_view list) {
    StringSet set;
    forEachWord(list, [&](std::string_view w) { set.emplace(w); });
    return set;
}

}  // namespace pellora::core

namespace pellora::core {

// Calls f for every non-empty piece of text between any of the separator bytes.
template <class F>
void forEachPiece(std::string_view text, std::string_view separators, F&& f) {
    std::size_t i = 0;
    while (i <= text.size()) {
        const std::size_t j = text.find_first_of(separators, i);
        const std::size_t end = j == std::string_view::npos ? text.size() : j;
        if (end > i) f(text.substr(i, end - i));
        if (j == std::string_view::npos) break;
        i = j + 1;
    }
}

}  // namespace pellora::core
