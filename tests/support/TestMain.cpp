// Every test runs under a German locale when the machine has one, so any dependence of the code on
// the process locale (decimal commas, collation, case rules) shows up as a failure.
#include <clocale>
#include <cstdlib>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) {
        std::setlocale(LC_ALL, "C.UTF-8");
    }
    // Keep the tests away from the user's real folders.
    ::setenv("PELLORA_TEST", "1", 1);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
