// MemoryBudget: the bytes that all workers of one run may hold at once.
//
// A worker reserves what a picture will hold before it decodes it and
// waits while the rest of the budget is taken, so the number of workers
// never multiplies the peak. A picture larger than the whole budget waits
// until nothing else is held and then runs alone. Reservations are served
// in the order they were asked for, so a large picture is not passed over
// for ever by small ones.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <utility>

namespace quarnet {

class MemoryBudget {
public:
    // giveBack, when set, is called before a large reservation is released:
    // it hands freed memory back to the system (the allocator may keep it
    // otherwise, one heap per worker, and the budget would not bound the
    // process).
    explicit MemoryBudget(std::uint64_t bytes, std::function<void()> giveBack = {})
        : total_(bytes), giveBack_(std::move(giveBack)) {}
    MemoryBudget(const MemoryBudget&) = delete;
    MemoryBudget& operator=(const MemoryBudget&) = delete;

    // Bytes held for one picture until released or destroyed.
    class Reservation {
    public:
        Reservation() = default;
        Reservation(Reservation&& other) noexcept;
        Reservation& operator=(Reservation&& other) noexcept;
        ~Reservation() { Release(); }
        void Release() noexcept;
        std::uint64_t Bytes() const { return bytes_; }

    private:
        friend class MemoryBudget;
        Reservation(MemoryBudget* budget, std::uint64_t bytes) : budget_(budget), bytes_(bytes) {}
        MemoryBudget* budget_ = nullptr;
        std::uint64_t bytes_ = 0;
    };

    // Waits until bytes fit beside what is held (or, above the whole
    // budget, until nothing is held) and all earlier requests are served.
    Reservation Reserve(std::uint64_t bytes);

    std::uint64_t Total() const { return total_; }
    std::uint64_t Held() const;
    // Requests waiting now.
    std::uint64_t Waiting() const;

private:
    void Give(std::uint64_t bytes) noexcept;

    const std::uint64_t total_;
    const std::function<void()> giveBack_;
    mutable std::mutex lock_;
    std::condition_variable changed_;
    std::uint64_t held_ = 0;
    std::uint64_t nextTicket_ = 0;
    std::uint64_t serving_ = 0;
};

}  // namespace quarnet
