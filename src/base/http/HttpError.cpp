/*
 * Turns an HTTP failure code into two texts, its bare identifier and a full sentence for the user,
 * and builds the exception that carries the code. Both lookups are switches over the enum without
 * a default label, each followed by a fallback return; they share no state and can be called in
 * any order. Constructing an HttpError runs the sentence lookup and hands the result to the Error
 * base together with the technical detail.
 */
#include "base/http/HttpError.hpp"

#include <utility>

namespace pellora::base {

// The view points at a string literal, so it stays valid for the whole program. Because there is
// no default label, a compiler that checks enum switches can warn here when a new enumerator has
// no case.
std::string_view toString(HttpErrorCode code) noexcept {
    switch (code) {
        case HttpErrorCode::badURL:
            return "badURL";
        case HttpErrorCode::unsupportedURL:
            return "unsupportedURL";
        case HttpErrorCode::invalidRequest:
            return "invalidRequest";
        case HttpErrorCode::cannotFindHost:
            return "cannotFindHost";
        case HttpErrorCode::cannotConnectToHost:
            return "cannotConnectToHost";
        case HttpErrorCode::timedOut:
            return "timedOut";
        case HttpErrorCode::networkConnectionLost:
            return "networkConnectionLost";
        case HttpErrorCode::secureConnectionFailed:
            return "secureConnectionFailed";
        case HttpErrorCode::serverCertificateUntrusted:
            return "serverCertificateUntrusted";
        case HttpErrorCode::badServerResponse:
            return "badServerResponse";
        case HttpErrorCode::cannotDecodeContentData:
            return "cannotDecodeContentData";
        case HttpErrorCode::dataLengthExceedsMaximum:
            return "dataLengthExceedsMaximum";
        case HttpErrorCode::httpTooManyRedirects:
            return "httpTooManyRedirects";
        case HttpErrorCode::cancelled:
            return "cancelled";
        case HttpErrorCode::unknown:
            return "unknown";
    }
    // Reached only by a value that matches no case, such as an integer cast to HttpErrorCode.
    return "unknown";
}

// Has to grow together with toString when the enum does: a code without a case here gets the
// generic last sentence.
std::string httpErrorMessage(HttpErrorCode code) {
    switch (code) {
        case HttpErrorCode::badURL:
            return "The address is not a valid web address.";
        case HttpErrorCode::unsupportedURL:
            return "Only http and https addresses can be opened.";
        case HttpErrorCode::invalidRequest:
            return "The request could not be sent because it is malformed.";
        case HttpErrorCode::cannotFindHost:
            return "The server could not be found. Check the address and your internet connection.";
        case HttpErrorCode::cannotConnectToHost:
            return "Could not connect to the server. It may be down or unreachable.";
        case HttpErrorCode::timedOut:
            return "The server took too long to respond.";
        case HttpErrorCode::networkConnectionLost:
            return "The network connection was lost before the server finished answering.";
        case HttpErrorCode::secureConnectionFailed:
            return "A secure connection to the server could not be made.";
        case HttpErrorCode::serverCertificateUntrusted:
            return "The server's certificate is not trusted, so Pellora did not connect to it.";
        case HttpErrorCode::badServerResponse:
            return "The server sent an answer Pellora could not understand.";
        case HttpErrorCode::cannotDecodeContentData:
            return "The server's answer was damaged and could not be decoded.";
        case HttpErrorCode::dataLengthExceedsMaximum:
            return "The server's answer was larger than Pellora accepts.";
        case HttpErrorCode::httpTooManyRedirects:
            return "The server redirected the request too many times.";
        case HttpErrorCode::cancelled:
            return "The request was cancelled.";
        case HttpErrorCode::unknown:
            return "The request failed for an unknown reason.";
    }
    // Same wording as the `unknown` case, so change both together.
    return "The request failed for an unknown reason.";
}

// The base is initialised before m_code, so the user's sentence comes from the `code` parameter
// and not from the member. The detail is moved in and passed separately from that sentence.
HttpError::HttpError(HttpErrorCode code, std::string technicalDetail)
    : Error(httpErrorMessage(code), std::move(technicalDetail)), m_code(code) {}

}  // namespace pellora::base
