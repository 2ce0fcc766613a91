/*
 * Limits how many bytes are held at once. Reserve blocks its caller until the amount fits and
 * returns a Reservation, whose Release hands the bytes back through Give and wakes the waiters.
 * Tickets serve callers in order of arrival, and lock_ guards the counters.
 */
#include "gallery/MemoryBudget.h"

#include <utility>

namespace quarnet {

MemoryBudget::Reservation::Reservation(Reservation&& other) noexcept
    : budget_(std::exchange(other.budget_, nullptr)), bytes_(std::exchange(other.bytes_, 0)) {}

MemoryBudget::Reservation& MemoryBudget::Reservation::operator=(Reservation&& other) noexcept {
    if (this != &other) {
        // The old bytes go back first, or they would stay counted for good.
        Release();
        budget_ = std::exchange(other.budget_, nullptr);
        bytes_ = std::exchange(other.bytes_, 0);
    }
    return *this;
}

void MemoryBudget::Reservation::Release() noexcept {
    if (budget_ != nullptr) budget_->Give(bytes_);
    budget_ = nullptr;
    bytes_ = 0;
}

MemoryBudget::Reservation MemoryBudget::Reserve(std::uint64_t bytes) {
    std::unique_lock<std::mutex> held(lock_);
    const std::uint64_t ticket = nextTicket_++;
    changed_.wait(held, [&] {
        if (ticket != serving_) return false;
        // An amount above total_ waits until nothing is held, then goes ahead alone instead of
        // blocking forever. With a total of 100 and 70 held, 30 passes and 31 waits, along with
        // everyone behind it.
        return held_ == 0 || (bytes <= total_ && held_ + bytes <= total_);
    });
    held_ += bytes;
    ++serving_;
    held.unlock();
    // The next in line may fit too.
    changed_.notify_all();
    return Reservation(this, bytes);
}

std::uint64_t MemoryBudget::Held() const {
    const std::lock_guard<std::mutex> held(lock_);
    return held_;
}

std::uint64_t MemoryBudget::Waiting() const {
    const std::lock_guard<std::mutex> held(lock_);
    return nextTicket_ - serving_;
}

void MemoryBudget::Give(std::uint64_t bytes) noexcept {
    // Small pictures are many, and what they free the next one takes.
    constexpr std::uint64_t Large = std::uint64_t{16} << 20;
    if (bytes >= Large && giveBack_) {
        try {
            giveBack_();
        } catch (...) {
            // Only an attempt: the memory is released all the same.
        }
    }
    {
        const std::lock_guard<std::mutex> held(lock_);
        held_ -= bytes;
    }
    changed_.notify_all();
}

}  // namespace quarnet
