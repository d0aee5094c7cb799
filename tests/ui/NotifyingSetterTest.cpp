/*
 * Checks that setNotifying writes the field, calls the owner's member function and returns true
 * only if the new value differs from the old one. Owner counts those calls in place of a real
 * signal.
 */
#include <cmath>
#include <limits>
#include <optional>

#include <gtest/gtest.h>
#include <QString>

#include "ui/NotifyingSetter.hpp"

namespace pellora::ui {
namespace {

struct Owner {
    int emitted = 0;
    void changed() { ++emitted; }
};

TEST(NotifyingSetter, StoresAndEmitsOnlyOnARealChange) {
    Owner owner;
    QString text;
    EXPECT_FALSE(setNotifying(&owner, text, QString(), &Owner::changed));
    EXPECT_TRUE(setNotifying(&owner, text, QStringLiteral("Dune"), &Owner::changed));
    EXPECT_FALSE(setNotifying(&owner, text, QStringLiteral("Dune"), &Owner::changed));
    EXPECT_EQ(text, QStringLiteral("Dune"));

    std::optional<int> selection;
    // An optional holding 0 differs from an empty one, so choosing the first item counts as a
    // change.
    EXPECT_TRUE(setNotifying(&owner, selection, std::optional<int>(0), &Owner::changed));
    EXPECT_TRUE(setNotifying(&owner, selection, std::optional<int>(), &Owner::changed));
    // One call from the text and two from the selection.
    EXPECT_EQ(owner.emitted, 3);
}

TEST(NotifyingSetter, ANotANumberNeverEqualsItselfSoItIsAlwaysWritten) {
    // The same rule as the comparison it replaces: a caller that stores NaN sees each write.
    Owner owner;
    double value = 0;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(setNotifying(&owner, value, nan, &Owner::changed));
    // Written again because NaN compares unequal even to itself.
    EXPECT_TRUE(setNotifying(&owner, value, nan, &Owner::changed));
    EXPECT_TRUE(std::isnan(value));
    EXPECT_EQ(owner.emitted, 2);
}

}  // namespace
}  // namespace pellora::ui
