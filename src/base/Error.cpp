#include "base/Error.hpp"

namespace pellora::base {

namespace {
std::string whatText(const std::string& message, const std::string& detail) {
    return detail.empty() ? message : message + " (" + detail + ")";
}
}  // namespace

Error::Error(std::string userMessage, std::string technicalDetail)
    : std::runtime_error(whatText(userMessage, technicalDetail)),
      m_userMessage(std::move(userMessage)),
      m_technicalDetail(std::move(technicalDetail)) {}

}  // namespace pellora::base
