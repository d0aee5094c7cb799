// URL texts come from indexer settings, feeds and HTTP requests: parsing must never crash, and what
// parses must print back as written and resolve into a well-formed URL.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/LenientUrl.hpp"
#include "base/Url.hpp"

using pellora::base::parseLenientUrl;
using pellora::base::Url;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // The lenient reading of outside addresses gives a well-formed URL, and leaves a strict one alone.
    if (const auto lenient = parseLenientUrl(text)) {
        if (!lenient->isValid() || Url::parse(lenient->toString()) != lenient) std::abort();
    }
    const auto url = Url::parse(text);
    if (!url) return 0;
    if (parseLenientUrl(text) != url) std::abort();
    if (url->toString() != text || !url->isValid()) std::abort();
    if (Url::parse(url->toString()) != url) std::abort();

    (void)url->decodedPath();
    (void)url->decodedHost();
    (void)url->portNumber();
    (void)url->user();
    (void)url->password();

    if (const auto items = url->queryItems()) {
        Url rebuilt = *url;
        rebuilt.setQueryItems(*items);
        if (!rebuilt.isValid()) std::abort();
        if (!items->empty() && rebuilt.queryItems() != items) std::abort();
    }

    static const Url base = *Url::parse("http://user@a:8080/b/c/d;p?q");
    static const Url opaque = *Url::parse("a:b");
    for (const Url* against : {&base, &opaque}) {
        const Url resolved = against->resolve(*url);
        if (!resolved.isValid()) std::abort();
    }
    return 0;
}
