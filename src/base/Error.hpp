#pragma once
// The root of every error Pellora throws: a sentence for the user and an optional technical detail.
// Components derive their own error type from it.

#include <exception>
#include <stdexcept>
#include <string>

namespace pellora::base {

class Error : public std::runtime_error {
public:
    explicit Error(std::string userMessage, std::string technicalDetail = {});

    // A complete sentence a user can understand.
    const std::string& userMessage() const noexcept { return m_userMessage; }
    // What a developer needs to find the cause; may be empty. Already passed through the redactor
    // by whoever built it when it can hold a secret.
    const std::string& technicalDetail() const noexcept { return m_technicalDetail; }

private:
    std::string m_userMessage;
    std::string m_technicalDetail;
};

// A failure as one line for a log or a health message: its sentence and detail (any exception's own
// text), with secret query values removed; "an unknown error" for what is no exception.
std::string describeFailure(const std::exception_ptr& failure);

// The system's text for an errno value. Safe on any thread, which std::strerror is not.
std::string systemErrorText(int errorNumber);

}  // namespace pellora::base
