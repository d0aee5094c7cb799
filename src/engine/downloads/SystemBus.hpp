#pragma once
// Opening a connection to the system bus (or to a bus at a given address, for tests) with sd-bus.
// Internal to the power integration; a connection is used by one thread at a time.

#include <optional>
#include <string>

struct sd_bus;

namespace pellora::engine::systemBus {

// A started client connection, or null when the bus can't be reached. Method calls time out
// after two seconds. Release it with `close`.
sd_bus* open(const std::optional<std::string>& address);
void close(sd_bus* bus);

}  // namespace pellora::engine::systemBus
