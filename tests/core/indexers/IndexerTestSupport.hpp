#pragma once
// Helpers of the indexer protocol tests: fixture bodies and checks on thrown indexer errors.

#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "core/indexers/IndexerError.hpp"
#include "support/TempDir.hpp"

namespace pellora::test {

inline std::string indexerFixture(const std::string& name) {
    std::ifstream in(testDataDir() / "indexers" / name, std::ios::binary);
    EXPECT_TRUE(in.good()) << "missing fixture " << name;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs the call and returns the indexer error it throws; fails the test when it throws none.
inline core::IndexerError indexerErrorOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const core::IndexerError& error) {
        return error;
    }
    ADD_FAILURE() << "expected an indexer error";
    return core::IndexerError::cancelled();
}

}  // namespace pellora::test
