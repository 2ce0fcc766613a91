// The run's memory budget: who waits, who goes, and in which order.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "gallery/MemoryBudget.h"

namespace quarnet::test {
namespace {

// Reserves bytes on a thread of its own and keeps them until Stop.
class Holder {
public:
    Holder(MemoryBudget& budget, std::uint64_t bytes, std::atomic<int>& order)
        : thread_([this, &budget, bytes, &order] {
              MemoryBudget::Reservation held = budget.Reserve(bytes);
              got_ = ++order;
              while (!stop_) std::this_thread::yield();
          }) {}
    ~Holder() { Stop(); }
    void Stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    int Got() const { return got_; }

private:
    std::atomic<bool> stop_{false};
    std::atomic<int> got_{0};
    std::thread thread_;
};

void UntilWaiting(const MemoryBudget& budget, std::uint64_t count) {
    while (budget.Waiting() != count) std::this_thread::yield();
}

TEST(MemoryBudget, ARequestWaitsUntilItFitsBesideWhatIsHeld) {
    MemoryBudget budget(100);
    std::atomic<int> order{0};
    MemoryBudget::Reservation first = budget.Reserve(60);
    MemoryBudget::Reservation small = budget.Reserve(40);  // fits beside it
    EXPECT_EQ(budget.Held(), 100u);
    Holder second(budget, 60, order);
    UntilWaiting(budget, 1);
    EXPECT_EQ(second.Got(), 0);
    small.Release();
    EXPECT_EQ(budget.Held(), 60u);
    EXPECT_EQ(second.Got(), 0);  // 60 + 60 is still too much
    first.Release();
    UntilWaiting(budget, 0);
    second.Stop();
    EXPECT_EQ(second.Got(), 1);
    EXPECT_EQ(budget.Held(), 0u);
}

TEST(MemoryBudget, APictureLargerThanTheBudgetRunsAloneAndInTurn) {
    MemoryBudget budget(100);
    std::atomic<int> order{0};
    MemoryBudget::Reservation small = budget.Reserve(10);
    Holder huge(budget, 500, order);
    UntilWaiting(budget, 1);
    // Asked after the large one: it would fit, but waits its turn.
    Holder later(budget, 10, order);
    UntilWaiting(budget, 2);
    EXPECT_EQ(huge.Got(), 0);
    small.Release();
    while (huge.Got() == 0) std::this_thread::yield();
    EXPECT_EQ(budget.Held(), 500u);
    EXPECT_EQ(later.Got(), 0);  // nothing beside the one above the budget
    huge.Stop();
    later.Stop();
    EXPECT_EQ(later.Got(), 2);
    EXPECT_EQ(budget.Held(), 0u);
}

TEST(MemoryBudget, ALargeReleaseGivesFreedMemoryBackFirst) {
    int given = 0;
    MemoryBudget budget(std::uint64_t{1} << 30, [&] { ++given; });
    budget.Reserve(std::uint64_t{1} << 20).Release();
    EXPECT_EQ(given, 0);
    budget.Reserve(std::uint64_t{64} << 20).Release();
    EXPECT_EQ(given, 1);
    MemoryBudget::Reservation moved = budget.Reserve(std::uint64_t{64} << 20);
    MemoryBudget::Reservation owner = std::move(moved);
    // NOLINTNEXTLINE(bugprone-use-after-move): releasing what a move left is the case under test
    moved.Release();  // moved from: holds nothing
    EXPECT_EQ(budget.Held(), std::uint64_t{64} << 20);
    owner.Release();
    EXPECT_EQ(given, 2);
    EXPECT_EQ(budget.Held(), 0u);
}

}  // namespace
}  // namespace quarnet::test
