#pragma once
// The play pipeline's own failures of one attempt: a sentence it phrased itself (with the error
// behind it, when there is one), a reconnection that never became ready, and a raced operation
// that outlived its time-out. Plain error values.

#include <exception>
#include <string>
#include <utility>

#include "base/Error.hpp"

namespace pellora::engine {

class AttemptFailure : public base::Error {
public:
    explicit AttemptFailure(std::string reason, std::exception_ptr underlying = nullptr)
        : Error(std::move(reason)), m_underlying(std::move(underlying)) {}

    const std::string& reason() const noexcept { return userMessage(); }
    const std::exception_ptr& underlying() const noexcept { return m_underlying; }

private:
    std::exception_ptr m_underlying;
};

class AttachFailure : public base::Error {
public:
    explicit AttachFailure(std::string reason) : Error(std::move(reason)) {}
    const std::string& reason() const noexcept { return userMessage(); }
};

class TimeoutError : public base::Error {
public:
    TimeoutError() : Error("The operation took too long.") {}
};

}  // namespace pellora::engine
