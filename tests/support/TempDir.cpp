/*
 * Makes and deletes the temporary folders, and locates the fixtures.
 */
#include "support/TempDir.hpp"

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <system_error>

namespace pellora::test {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "pellora-test-XXXXXX").string();
    // mkdtemp replaces the six X's in place, so `pattern` then holds the real name.
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("could not create a temporary folder");
    }
    m_path = pattern;
}

TempDir::~TempDir() {
    // The error-code form reports a failed removal without throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

std::filesystem::path testDataDir() {
    if (const char* dir = std::getenv("PELLORA_TEST_DATA")) {
        return dir;
    }
    // From tests/support/TempDir.cpp, two parents up is tests.
    return std::filesystem::path(__FILE__).parent_path().parent_path() / "data";
}

}  // namespace pellora::test
