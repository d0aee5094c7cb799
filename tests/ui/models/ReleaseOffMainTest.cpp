#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "ui/models/ReleaseOffMain.hpp"

using namespace pellora::ui;

namespace {

// Tells where and in which turn it was freed.
struct Witness {
    std::shared_ptr<std::promise<std::thread::id>> freed;
    std::vector<int>* order;
    int turn;
    Witness(std::shared_ptr<std::promise<std::thread::id>> f, std::vector<int>* o, int t)
        : freed(std::move(f)), order(o), turn(t) {}
    Witness(Witness&& other) noexcept : freed(std::move(other.freed)), order(other.order), turn(other.turn) {}
    ~Witness() {
        if (!freed) return;
        order->push_back(turn);
        freed->set_value(std::this_thread::get_id());
    }
};

}  // namespace

// The last reference let go on this thread frees the value on another, in the order they were let go.
TEST(ReleaseOffMain, TheLastReferenceFreesTheValueOnTheReleaseThreadInOrder) {
    std::vector<int> order;
    std::vector<std::future<std::thread::id>> freed;
    for (int turn = 0; turn < 3; ++turn) {
        auto promise = std::make_shared<std::promise<std::thread::id>>();
        freed.push_back(promise->get_future());
        auto value = makeReleasedOffMain(Witness(promise, &order, turn));
        auto copy = value;
        value.reset();
        // A reference remains: nothing is freed yet.
        EXPECT_EQ(freed.back().wait_for(std::chrono::seconds(0)), std::future_status::timeout);
        copy.reset();
    }
    for (auto& where : freed) EXPECT_NE(where.get(), std::this_thread::get_id());
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
}
