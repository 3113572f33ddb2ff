/*
 * Tests ManagedStates, a registry holding one instance per type. manage creates the instance and
 * reports whether it was new, try_get returns a pointer to it or null when absent, and lookups
 * from several threads reach the same object.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "framework/managed_state.h"
#include "lib/pending.h"

using quillory_lib::ManagedStates;
using quillory_lib::PendingOpenFiles;
using quillory_lib::PendingOpenProjects;

namespace {

TEST(ManagedStates, RegisteredOnceLookedUpByType) {
    ManagedStates states;
    EXPECT_EQ(states.try_get<PendingOpenFiles>(), nullptr);
    ASSERT_TRUE(states.manage<PendingOpenFiles>());
    ASSERT_TRUE(states.manage<PendingOpenProjects>());
    PendingOpenFiles* files = states.try_get<PendingOpenFiles>();
    ASSERT_NE(files, nullptr);
    EXPECT_TRUE(files->files.empty());
    files->files.push_back({"/a.md", 3, std::nullopt});

    // A second registration changes nothing: the state and its contents stay.
    EXPECT_FALSE(states.manage<PendingOpenFiles>());
    // The pointer is unchanged after the refused second manage, so pointers taken earlier still
    // refer to the live state.
    EXPECT_EQ(states.try_get<PendingOpenFiles>(), files);
    EXPECT_EQ(states.try_get<PendingOpenFiles>()->files.size(), 1u);
    EXPECT_NE(static_cast<void*>(states.try_get<PendingOpenProjects>()), static_cast<void*>(files));
    EXPECT_EQ(states.size(), 2u);
}

TEST(ManagedStates, LookupsFromManyThreadsSeeOneState) {
    ManagedStates states;
    states.manage<PendingOpenProjects>();
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&] {
            for (int j = 0; j < 100; ++j) {
                auto* s = states.try_get<PendingOpenProjects>();
                // The registry only hands out the pointer; the state's own mutex guards folders,
                // and 8 threads × 100 pushes must total 800.
                std::lock_guard lock(s->mutex);
                s->folders.push_back("/p");
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(states.try_get<PendingOpenProjects>()->folders.size(), 800u);
}

}  // namespace
