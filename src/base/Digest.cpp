/*
 * Wraps OpenSSL's EVP calls to hash bytes held in memory or in a file, and turns bytes into
 * hexadecimal or Base64 text. The in-memory digests share one template, while a file is fed piece
 * by piece to a running SHA-256 context, so its size does not set the memory used. A failed
 * in-memory digest throws; the file digest and the Base64 decoder return nothing instead. No state
 * is kept between calls.
 */
#include "base/Digest.hpp"

#include <cerrno>
#include <memory>
#include <stdexcept>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <openssl/evp.h>

#include "base/Files.hpp"

namespace pellora::base {

namespace {

// `N` must be the digest size of `kind` (20 for SHA-1, 32 for SHA-256), because EVP_Digest writes
// its whole result into `out`.
template <std::size_t N>
std::array<std::uint8_t, N> digest(const EVP_MD* kind, std::span<const std::uint8_t> bytes) {
    std::array<std::uint8_t, N> out{};
    unsigned int length = 0;
    if (::EVP_Digest(bytes.data(), bytes.size(), out.data(), &length, kind, nullptr) != 1 || length != N) {
        throw std::runtime_error("the digest could not be computed");
    }
    return out;
}

}  // namespace

std::array<std::uint8_t, 20> sha1(std::span<const std::uint8_t> bytes) { return digest<20>(::EVP_sha1(), bytes); }

std::array<std::uint8_t, 32> sha256(std::span<const std::uint8_t> bytes) { return digest<32>(::EVP_sha256(), bytes); }

std::string lowerHex(std::span<const std::uint8_t> bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const std::uint8_t byte : bytes) {
        // High half first: 0xa7 gives index 10, "a", then index 7, "7".
        text += digits[byte >> 4];
        text += digits[byte & 0x0f];
    }
    return text;
}

std::string sha256Hex(std::string_view bytes) {
    const auto digest = sha256(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    return lowerHex(digest);
}

std::optional<std::string> fileSha256Hex(const std::filesystem::path& file) {
    const FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return std::nullopt;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // A context that could not be allocated leaves `ok` false, which skips the loop and stops the
    // final check before it touches the null pointer.
    bool ok = context && EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) == 1;
    std::vector<unsigned char> buffer(std::size_t{1} << 20);
    while (ok) {
        const ssize_t got = ::read(fd.get(), buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            // Zero is the end of the file and keeps `ok` true, so an empty file gets the digest of
            // no bytes; a negative result is a read error.
            ok = got == 0;
            break;
        }
        ok = EVP_DigestUpdate(context.get(), buffer.data(), static_cast<std::size_t>(got)) == 1;
    }
    std::array<std::uint8_t, 32> digest{};
    unsigned int length = 0;
    if (!ok || EVP_DigestFinal_ex(context.get(), digest.data(), &length) != 1 || length != digest.size()) {
        return std::nullopt;
    }
    return lowerHex(digest);
}

std::string base64Encode(std::string_view bytes) {
    // Four characters for each started group of three bytes: 4 bytes make 4 * (6 / 3) = 8.
    // EVP_EncodeBlock also writes a closing NUL, which lands on the string's own terminator.
    std::string text(4 * ((bytes.size() + 2) / 3), '\0');
    const int written =
        ::EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()),
                          reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    text.resize(static_cast<std::size_t>(written));
    return text;
}

std::optional<std::string> base64Decode(std::string_view text) {
    // Unpadded text is refused here; empty text passes and decodes to no bytes.
    if (text.size() % 4 != 0) return std::nullopt;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool alphabet =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
        // "=" may stand only in the last two places, and in the second to last only when another
        // "=" follows: "TQ==" passes, "TQ=A" does not.
        const bool padding = c == '=' && i + 2 >= text.size() && (i + 1 == text.size() || text[i + 1] == '=');
        if (!alphabet && !padding) return std::nullopt;
    }
    std::string bytes(3 * (text.size() / 4), '\0');
    const int written =
        ::EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                          reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (written < 0) return std::nullopt;
    std::size_t size = static_cast<std::size_t>(written);
    // EVP_DecodeBlock counts the padding as zero bytes.
    if (text.ends_with("==")) {
        // "TQ==" decodes to three bytes, of which only the first is content.
        size -= 2;
    } else if (text.ends_with('=')) {
        size -= 1;
    }
    bytes.resize(size);
    return bytes;
}

}  // namespace pellora::base
