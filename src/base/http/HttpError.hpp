#pragma once
// The ways an HTTP exchange can fail before a response arrives, named as the desktop platforms
// name them, each with a sentence for the user. A response with any status, 4xx and 5xx included,
// is not an error of the client.

#include <string>
#include <string_view>

#include "base/Error.hpp"

namespace pellora::base {

enum class HttpErrorCode {
    badURL,
    unsupportedURL,
    invalidRequest,
    cannotFindHost,
    cannotConnectToHost,
    timedOut,
    networkConnectionLost,
    secureConnectionFailed,
    serverCertificateUntrusted,
    badServerResponse,
    cannotDecodeContentData,
    dataLengthExceedsMaximum,
    httpTooManyRedirects,
    cancelled,
    unknown,
};

// The code's name, as written above ("timedOut").
std::string_view toString(HttpErrorCode code) noexcept;
// A complete sentence for the user.
std::string httpErrorMessage(HttpErrorCode code);

class HttpError : public Error {
public:
    explicit HttpError(HttpErrorCode code, std::string technicalDetail = {});

    HttpErrorCode code() const noexcept { return m_code; }

private:
    HttpErrorCode m_code;
};

}  // namespace pellora::base
