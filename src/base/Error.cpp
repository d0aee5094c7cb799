#include "base/Error.hpp"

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

}  // namespace pellora::base
