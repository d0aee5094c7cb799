// The flow layout's rule: lines filled from the left, a trailing spacing without a width, a first
// child wider than the line alone on its line, lines as tall as their tallest child.
#include <gtest/gtest.h>

#include "ui/components/FlowLayout.hpp"

using pellora::ui::flowPlacement;

TEST(FlowLayoutTest, WithoutAWidthEverythingIsOneLineWithATrailingSpacing) {
    const auto placement = flowPlacement({{40, 20}, {60, 30}}, -1, 8);
    EXPECT_EQ(placement.positions, (std::vector<QPointF>{{0, 0}, {48, 0}}));
    EXPECT_EQ(placement.size, QSizeF(116, 30));
}

TEST(FlowLayoutTest, AnOversizedFirstChildKeepsItsOwnLine) {
    const auto placement = flowPlacement({{300, 20}, {50, 20}, {50, 40}, {90, 20}}, 200, 8);
    EXPECT_EQ(placement.positions, (std::vector<QPointF>{{0, 0}, {0, 28}, {58, 28}, {0, 76}}));
    EXPECT_EQ(placement.size, QSizeF(200, 96));
}

TEST(FlowLayoutTest, NoChildrenTakeTheProposedWidthAndNoHeight) {
    EXPECT_EQ(flowPlacement({}, 120, 8).size, QSizeF(120, 0));
    EXPECT_EQ(flowPlacement({}, -1, 8).size, QSizeF(0, 0));
}
