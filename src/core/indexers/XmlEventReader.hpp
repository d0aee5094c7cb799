#pragma once
// An event-by-event XML reader over Expat for untrusted indexer answers: names as written (prefixes
// kept, no namespace processing), no external entities or entity declarations, Expat's amplification
// limits kept, single-byte charsets such as windows-1252 decoded through ICU. One parse per instance,
// on the calling thread; the handler is called synchronously.

#include <optional>
#include <string>
#include <string_view>

namespace pellora::core {

class XmlEventReader {
public:
    // The attributes of one element start, looked up by their exact name.
    class Attributes {
    public:
        explicit Attributes(const char** pairs) noexcept : m_pairs(pairs) {}
        std::optional<std::string_view> operator[](std::string_view name) const noexcept;

    private:
        const char** m_pairs;
    };

    class Handler {
    public:
        virtual ~Handler() = default;
        virtual void startElement(std::string_view name, const Attributes& attributes) = 0;
        virtual void endElement(std::string_view name) = 0;
        // Character data and the contents of CDATA sections, UTF-8, possibly in several pieces.
        virtual void characters(std::string_view) {}
    };

    explicit XmlEventReader(Handler& handler);
    ~XmlEventReader();
    XmlEventReader(const XmlEventReader&) = delete;
    XmlEventReader& operator=(const XmlEventReader&) = delete;

    // Reads the whole document; false when it is not well-formed or was aborted.
    bool parse(std::string_view document);
    // Stops reading from inside a handler; no further events arrive and parse reports failure.
    void abort() noexcept;
    // Why parse failed, in words (empty after success).
    const std::string& errorDescription() const noexcept { return m_error; }

private:
    struct Callbacks;

    Handler& m_handler;
    void* m_parser;
    bool m_stopped = false;
    bool m_refusedEntity = false;
    std::string m_error;
};

}  // namespace pellora::core
