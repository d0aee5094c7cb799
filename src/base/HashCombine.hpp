#pragma once
// Folds the hash of one more value into a running seed (order-dependent).

#include <cstddef>
#include <functional>

namespace pellora::base {

template <class T>
void hashCombine(std::size_t& seed, const T& value) {
    seed ^= std::hash<T>{}(value) + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2);
}

}  // namespace pellora::base
