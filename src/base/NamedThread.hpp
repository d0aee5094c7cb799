#pragma once
// Threads of our own carry a name, so ps, top and debuggers show whose they are. Linux keeps at most
// 15 bytes of a name: longer names are cut there.

#include <string>
#include <string_view>
#include <thread>
#include <utility>

namespace pellora::base {

// Names the calling thread.
void nameCurrentThread(std::string_view name);

// A thread that names itself, then runs `body`.
template <class Body>
std::thread startNamedThread(std::string name, Body&& body) {
    return std::thread([name = std::move(name), body = std::forward<Body>(body)]() mutable {
        nameCurrentThread(name);
        std::move(body)();
    });
}

}  // namespace pellora::base
