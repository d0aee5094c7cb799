#pragma once
// The settings a torrent session starts with.

#include <cstdint>
#include <optional>
#include <string>

namespace pellora::torrent {

enum class EncryptionMode : int32_t {
    preferred = 0,  // encryption enabled both ways, plaintext or RC4
    required = 1,   // forced both ways, RC4 only
    disabled = 2,
};

// The mode for a raw value, or none outside 0 to 2.
std::optional<EncryptionMode> encryptionModeFrom(int32_t raw);

struct SessionConfiguration {
    std::optional<std::string> listenInterfaces;
    std::optional<std::string> bindInterface;
    std::optional<std::string> userAgent;
    bool enableDHT = true;
    bool enableLocalServiceDiscovery = true;
    bool enableUPnP = true;
    bool enableNATPMP = true;
    EncryptionMode encryption = EncryptionMode::preferred;
    // One disk thread with hashing on it. Not needed for reading a finished piece from its file: a
    // piece's finished event always waits until its blocks are written. Costs download rate.
    bool orderedDiskIO = false;
    // uTP beside TCP. Over loopback uTP is far slower than TCP, so the loopback configuration turns it off.
    bool enableUTP = true;
    // Whether the session also dials peers over uTP (it tries uTP first), rather than only accepting
    // uTP from peers that dial it. Only with `enableUTP`.
    bool enableOutgoingUTP = true;
    // More than one connection to peers at one address. Peers behind one carrier-grade NAT or in one
    // household share an address: with one connection per address the session folds them all into
    // one entry and dials whichever port it kept, often a stale one.
    bool allowMultipleConnectionsPerAddress = false;

    // The session users get: every kind of peer discovery, preferred encryption, uTP accepted
    // beside TCP but not dialled (from three seeders on their own addresses, dialling uTP cut the
    // download rate about sixfold), every peer of a shared address reachable, and the library's
    // own disk threads (one disk thread that also hashes was the slower in every swarm, quiet and
    // loaded, by up to a fifth of the rate).
    static SessionConfiguration application();
    // Loopback only, any free port, no discovery of any kind, TCP only, several connections per address.
    static SessionConfiguration loopbackOnly(EncryptionMode encryption = EncryptionMode::preferred);

    bool operator==(const SessionConfiguration&) const = default;
};

}  // namespace pellora::torrent
