#include "base/Error.hpp"

#include <string.h>

#include "base/SecretRedactor.hpp"
#include "base/Url.hpp"

namespace pellora::base {

namespace {
std::string whatText(const std::string& message, const std::string& detail) {
    return detail.empty() ? message : message + " (" + detail + ")";
}
}  // namespace

// An address quoted in either text never shows its user information.
Error::Error(std::string userMessage, std::string technicalDetail)
    : std::runtime_error(whatText(maskUserInfo(userMessage), maskUserInfo(technicalDetail))),
      m_userMessage(maskUserInfo(userMessage)),
      m_technicalDetail(maskUserInfo(technicalDetail)) {}

std::string describeFailure(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return SecretRedactor::redactQueryValues(error.what());
    } catch (...) {
        return "an unknown error";
    }
}

std::string systemErrorText(int errorNumber) {
    // The GNU strerror_r returns the text, written into the buffer or a constant string.
    char buffer[256];
    return ::strerror_r(errorNumber, buffer, sizeof buffer);
}

}  // namespace pellora::base
