#pragma once
// Copies the keys of known accounts from the legacy system store (the Secret Service) into the
// secrets file once, and records that it ran. Never deletes from the legacy store and never
// overwrites a key the file already has. Synchronous; any thread.

#include <functional>
#include <string>
#include <vector>

#include "core/records/SecretStore.hpp"

namespace pellora::core::KeychainSecretMigration {

struct Outcome {
    enum class Kind { imported, unreadable, alreadyRun, nothingFound };
    Kind kind = Kind::nothingFound;
    int count = 0;        // imported: at least 1
    std::string message;  // unreadable: the sentence of the last failure

    static Outcome imported(int count) { return {Kind::imported, count, {}}; }
    static Outcome unreadable(std::string message) { return {Kind::unreadable, 0, std::move(message)}; }
    static Outcome alreadyRun() { return {Kind::alreadyRun, 0, {}}; }
    static Outcome nothingFound() { return {Kind::nothingFound, 0, {}}; }

    friend bool operator==(const Outcome&, const Outcome&) = default;
};

// Never throws: every store error becomes part of the outcome. `isComplete` and `markComplete` are
// called only during the call.
Outcome migrateIfNeeded(const std::vector<std::string>& accounts, SecretStore& into,
                        const std::function<bool()>& isComplete, const std::function<void()>& markComplete,
                        SecretStore& legacy);

}  // namespace pellora::core::KeychainSecretMigration
