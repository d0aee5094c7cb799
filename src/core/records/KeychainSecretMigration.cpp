/*
 * Walks the given accounts once, copying each secret that the new store lacks from the legacy one.
 * A store error on one account is remembered as a sentence and the loop goes on, so one bad entry
 * does not hold up the others. The run is marked complete at the end even after failures, so
 * accounts that failed are not tried again.
 */
#include "core/records/KeychainSecretMigration.hpp"

#include <exception>
#include <optional>
#include <string_view>

namespace pellora::core::KeychainSecretMigration {

namespace {

std::string trimmed(std::string_view text) {
    constexpr std::string_view blanks = " \t\n\r\v\f";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(blanks);
    return std::string(text.substr(first, last - first + 1));
}

// Rethrows the caught exception to sort it by type, which lets the three handlers below share one
// translation.
std::string describe(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const base::Error& error) {
        return error.userMessage();
    } catch (...) {
        return "Pellora couldn't read a saved key.";
    }
}

}  // namespace

Outcome migrateIfNeeded(const std::vector<std::string>& accounts, SecretStore& into,
                        const std::function<bool()>& isComplete, const std::function<void()>& markComplete,
                        SecretStore& legacy) {
    if (isComplete()) return Outcome::alreadyRun();
    if (accounts.empty()) {
        markComplete();
        return Outcome::nothingFound();
    }
    int copied = 0;
    std::optional<std::string> failure;
    for (const auto& raw : accounts) {
        const std::string account = trimmed(raw);
        if (account.empty()) continue;
        try {
            // A key already present is left alone. This also covers an account listed twice: the
            // second pass finds the key just copied and does not count it again.
            if (into.get(account)) continue;
        } catch (...) {
            // Without knowing whether the new store holds a key, copying might overwrite one, so
            // the account is skipped.
            failure = describe(std::current_exception());
            continue;
        }
        std::optional<std::string> secret;
        try {
            secret = legacy.get(account);
        } catch (...) {
            failure = describe(std::current_exception());
            continue;
        }
        if (!secret || secret->empty()) continue;
        try {
            // The secret comes first and the account second; both are strings, so swapping them
            // would still compile.
            into.set(*secret, account);
            ++copied;
        } catch (...) {
            failure = describe(std::current_exception());
        }
    }
    markComplete();
    // A failure outranks the count: with three keys copied and one failed, the outcome is
    // unreadable.
    if (failure) return Outcome::unreadable(*failure);
    return copied > 0 ? Outcome::imported(copied) : Outcome::nothingFound();
}

}  // namespace pellora::core::KeychainSecretMigration
