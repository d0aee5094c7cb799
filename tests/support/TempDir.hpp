#pragma once
// A fresh folder under the system's temporary folder, removed with everything in it on destruction.

#include <filesystem>

namespace pellora::test {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const noexcept { return m_path; }
    std::filesystem::path operator/(const std::filesystem::path& child) const { return m_path / child; }

private:
    std::filesystem::path m_path;
};

// The folder of committed test fixtures (tests/data).
std::filesystem::path testDataDir();

}  // namespace pellora::test
