/*
 * Checks that a new thread already has its name when its body starts, by letting the body read the
 * name itself.
 */
#include "base/NamedThread.hpp"

#include <pthread.h>

#include <string>

#include <gtest/gtest.h>

namespace pellora::base {
namespace {

std::string currentThreadName() {
    // Linux allows 15 characters and a final null, so "pellora.database.reader" is cut to
    // "pellora.databas".
    char name[16] = {};
    ::pthread_getname_np(::pthread_self(), name, sizeof name);
    return name;
}

TEST(NamedThread, TheThreadCarriesItsNameBeforeTheBodyRuns) {
    struct Row {
        std::string given;
        std::string shown;
    };
    for (const Row& row : {Row{"pellora.http", "pellora.http"}, Row{"pellora.strm.io", "pellora.strm.io"},
                           Row{"pellora.database.reader", "pellora.databas"}}) {
        std::string seen;
        auto thread = startNamedThread(row.given, [&seen] { seen = currentThreadName(); });
        // Joining first makes the thread's write to seen visible to the comparison.
        thread.join();
        EXPECT_EQ(seen, row.shown) << row.given;
    }
}

}  // namespace
}  // namespace pellora::base
