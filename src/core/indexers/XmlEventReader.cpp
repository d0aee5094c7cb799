/*
 * Drives Expat over a document held in memory and passes its C callbacks on to a Handler. The
 * constructor registers the callbacks with the reader itself as user data, parse feeds the text in
 * pieces, and Callbacks turns each event into a handler call. m_stopped is the shared brake: abort
 * sets it, the callbacks then drop further events, and parse reports failure.
 */
#include "core/indexers/XmlEventReader.hpp"

#include <algorithm>
#include <cstring>

#include <expat.h>
#include <fmt/format.h>
#include <unicode/ucnv.h>
#include <unicode/utf16.h>

namespace pellora::core {

namespace {

// The header keeps the parser as void*, so its users need not include Expat.
XML_Parser parserOf(void* p) { return static_cast<XML_Parser>(p); }

// Builds Expat's byte map for a single-byte charset from ICU's converter; multi-byte charsets are
// refused.
int XMLCALL unknownEncoding(void*, const XML_Char* name, XML_Encoding* info) {
    UErrorCode status = U_ZERO_ERROR;
    UConverter* converter = ucnv_open(name, &status);
    if (U_FAILURE(status) || converter == nullptr) return XML_STATUS_ERROR;
    // The map can describe only charsets where each byte is one whole character.
    if (ucnv_getMaxCharSize(converter) != 1) {
        ucnv_close(converter);
        return XML_STATUS_ERROR;
    }
    // Without this ICU would put a substitute character for a byte it can't map, and the failure
    // test below would miss it.
    ucnv_setToUCallBack(converter, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    for (int byte = 0; byte < 256; ++byte) {
        // Clears what a failed conversion left behind, so each byte is converted on its own.
        ucnv_reset(converter);
        UErrorCode convertStatus = U_ZERO_ERROR;
        const char input = static_cast<char>(byte);
        UChar output[4];
        const auto count = ucnv_toUChars(converter, output, 4, &input, 1, &convertStatus);
        if (U_FAILURE(convertStatus) || count <= 0) {
            // -1 tells Expat that the byte is invalid, so a document that uses it fails to parse.
            info->map[byte] = -1;
            continue;
        }
        UChar32 c = 0;
        U16_GET(output, 0, 0, count, c);
        info->map[byte] = (c == 0xFFFD && byte != 0) ? -1 : c;
    }
    ucnv_close(converter);
    info->data = nullptr;
    info->convert = nullptr;
    info->release = nullptr;
    return XML_STATUS_OK;
}

}  // namespace

std::optional<std::string_view> XmlEventReader::Attributes::operator[](std::string_view name) const noexcept {
    if (m_pairs == nullptr) return std::nullopt;
    // Expat passes name, value, name, value and a closing null, hence the step of two. The match
    // is case-sensitive, and the returned view is valid only during the callback.
    for (const char** p = m_pairs; p[0] != nullptr; p += 2) {
        if (name == p[0]) return std::string_view(p[1]);
    }
    return std::nullopt;
}

struct XmlEventReader::Callbacks {
    static void XMLCALL start(void* data, const XML_Char* name, const XML_Char** attributes) {
        auto* self = static_cast<XmlEventReader*>(data);
        // Expat may still deliver some events after XML_StopParser, such as the end of an empty
        // element, so each handler callback checks the flag.
        if (self->m_stopped) return;
        self->m_handler.startElement(name, Attributes(attributes));
    }
    static void XMLCALL end(void* data, const XML_Char* name) {
        auto* self = static_cast<XmlEventReader*>(data);
        if (self->m_stopped) return;
        self->m_handler.endElement(name);
    }
    static void XMLCALL text(void* data, const XML_Char* s, int length) {
        auto* self = static_cast<XmlEventReader*>(data);
        if (self->m_stopped || length <= 0) return;
        self->m_handler.characters(std::string_view(s, static_cast<std::size_t>(length)));
    }
    // Entity declarations are the vehicle of entity expansion attacks; no indexer answer needs them.
    static void XMLCALL entityDeclaration(void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                                          const XML_Char*, const XML_Char*, const XML_Char*) {
        auto* self = static_cast<XmlEventReader*>(data);
        // Set before the abort so that parse can name this cause instead of a plain stop.
        self->m_refusedEntity = true;
        self->abort();
    }
};

XmlEventReader::XmlEventReader(Handler& handler) : m_handler(handler), m_parser(XML_ParserCreate(nullptr)) {
    auto* parser = parserOf(m_parser);
    // Creation fails when memory runs out; parse then reports it, as a constructor has no result
    // to do so.
    if (parser == nullptr) return;
    // Expat keeps this address, so the reader must stay where it is; its copy operations are
    // deleted.
    XML_SetUserData(parser, this);
    XML_SetElementHandler(parser, &Callbacks::start, &Callbacks::end);
    XML_SetCharacterDataHandler(parser, &Callbacks::text);
    XML_SetEntityDeclHandler(parser, &Callbacks::entityDeclaration);
    XML_SetUnknownEncodingHandler(parser, &unknownEncoding, nullptr);
    XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_NEVER);
}

XmlEventReader::~XmlEventReader() {
    if (m_parser != nullptr) XML_ParserFree(parserOf(m_parser));
}

void XmlEventReader::abort() noexcept {
    if (m_stopped) return;
    m_stopped = true;
    // XML_FALSE makes the stop final: XML_Parse returns an error with XML_ERROR_ABORTED and can't
    // be resumed.
    if (m_parser != nullptr) XML_StopParser(parserOf(m_parser), XML_FALSE);
}

bool XmlEventReader::parse(std::string_view document) {
    auto* parser = parserOf(m_parser);
    if (parser == nullptr) {
        m_error = "the XML reader could not be created";
        return false;
    }
    // XML_Parse takes its length as an int, so the document goes in pieces of 1 MiB: 2.5 MiB makes
    // two full pieces and a half one marked as last.
    constexpr std::size_t chunk = 1 << 20;
    std::size_t offset = 0;
    // The body runs at least once, so an empty document also reaches Expat as a final piece and is
    // refused there.
    do {
        const auto size = std::min(chunk, document.size() - offset);
        const bool last = offset + size == document.size();
        if (XML_Parse(parser, document.data() + offset, static_cast<int>(size), last ? XML_TRUE : XML_FALSE) !=
            XML_STATUS_OK) {
            const auto code = XML_GetErrorCode(parser);
            // Checked first because a refused entity also ends with XML_ERROR_ABORTED.
            if (m_refusedEntity) {
                m_error = "entity declarations are not allowed";
            } else if (code == XML_ERROR_ABORTED) {
                m_error = "reading was stopped";
            } else {
                const char* reason = XML_ErrorString(code);
                // Expat counts columns from 0 but lines from 1, so only the column is raised.
                m_error = fmt::format("{} at line {}, column {}", reason != nullptr ? reason : "unknown error",
                                      XML_GetCurrentLineNumber(parser), XML_GetCurrentColumnNumber(parser) + 1);
            }
            m_stopped = true;
            return false;
        }
        offset += size;
    } while (offset < document.size());
    // An abort counts as failure even if Expat accepted every piece.
    return !m_stopped;
}

}  // namespace pellora::core
