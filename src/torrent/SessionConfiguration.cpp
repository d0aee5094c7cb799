/*
 * Checks raw encryption values and builds the preset configurations, each written as its
 * differences from the struct's default field values.
 */
#include "torrent/SessionConfiguration.hpp"

namespace pellora::torrent {

std::optional<EncryptionMode> encryptionModeFrom(int32_t raw) {
    // Checked before the cast, which would accept any number: 3 gives none here rather than an
    // EncryptionMode that matches no enumerator.
    if (raw < 0 || raw > 2) return std::nullopt;
    return static_cast<EncryptionMode>(raw);
}

SessionConfiguration SessionConfiguration::application() {
    SessionConfiguration configuration;
    configuration.enableOutgoingUTP = false;
    configuration.allowMultipleConnectionsPerAddress = true;
    return configuration;
}

SessionConfiguration SessionConfiguration::loopbackOnly(EncryptionMode encryption) {
    return {
        .listenInterfaces = "127.0.0.1:0",
        .enableDHT = false,
        .enableLocalServiceDiscovery = false,
        .enableUPnP = false,
        .enableNATPMP = false,
        .encryption = encryption,
        .orderedDiskIO = false,
        .enableUTP = false,
        .allowMultipleConnectionsPerAddress = true,
    };
}

}  // namespace pellora::torrent
