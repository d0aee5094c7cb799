#pragma once
// Read-only hashed tables keyed by text that are looked up by string_view without building a string.

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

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
    // A byte table rather than find_first_of, which searches the separators once per byte.
    std::array<bool, 256> isSeparator{};
    for (const char c : separators) isSeparator[static_cast<unsigned char>(c)] = true;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !isSeparator[static_cast<unsigned char>(text[i])]) continue;
        if (i > start) f(text.substr(start, i - start));
        start = i + 1;
    }
}

}  // namespace pellora::core

namespace pellora::core {

// A read-only map for short keys, looked up on every token: open addressing with a cheap FNV-1a hash,
// and keys longer than the longest one are refused before hashing. Build it completely, then only read.
template <class V>
class FrozenStringMap {
public:
    // Adds or replaces a key; only while building.
    void insertOrAssign(std::string_view key, V value) {
        for (std::size_t i = 0; i < m_keys.size(); ++i) {
            if (m_keys[i] == key) {
                m_values[i] = std::move(value);
                return;
            }
        }
        m_keys.emplace_back(key);
        m_values.push_back(std::move(value));
        m_maxLength = std::max(m_maxLength, key.size());
        rebuild();
    }

    // Finds or default-constructs the value of a key; only while building.
    V& at(std::string_view key) {
        if (const V* v = find(key)) return const_cast<V&>(*v);
        insertOrAssign(key, V{});
        return const_cast<V&>(*find(key));
    }

    const V* find(std::string_view key) const noexcept {
        if (key.size() > m_maxLength || m_slots.empty()) return nullptr;
        const std::size_t mask = m_slots.size() - 1;
        for (std::size_t slot = hash(key) & mask;; slot = (slot + 1) & mask) {
            const std::uint32_t entry = m_slots[slot];
            if (entry == 0) return nullptr;
            if (m_keys[entry - 1] == key) return &m_values[entry - 1];
        }
    }

    bool contains(std::string_view key) const noexcept { return find(key) != nullptr; }
    std::size_t size() const noexcept { return m_keys.size(); }

    template <class F>
    void forEach(F&& f) const {
        for (std::size_t i = 0; i < m_keys.size(); ++i) f(std::string_view(m_keys[i]), m_values[i]);
    }

private:
    static std::size_t hash(std::string_view key) noexcept {
        std::uint64_t h = 14695981039346656037ull;
        for (unsigned char c : key) h = (h ^ c) * 1099511628211ull;
        return static_cast<std::size_t>(h ^ (h >> 29));
    }

    void rebuild() {
        std::size_t capacity = 16;
        while (capacity < m_keys.size() * 4) capacity *= 2;
        m_slots.assign(capacity, 0);
        for (std::size_t i = 0; i < m_keys.size(); ++i) {
            std::size_t slot = hash(m_keys[i]) & (capacity - 1);
            while (m_slots[slot] != 0) slot = (slot + 1) & (capacity - 1);
            m_slots[slot] = static_cast<std::uint32_t>(i + 1);
        }
    }

    std::vector<std::string> m_keys;
    std::vector<V> m_values;
    std::vector<std::uint32_t> m_slots;
    std::size_t m_maxLength = 0;
};

}  // namespace pellora::core
