#include "platform/queued_slots.h"

#include <stop_token>

#include "platform/tasks.h"

namespace tixing::platform {

QueuedSlots::Slot::~Slot() {
    if (slots_) slots_->giveBack();
}

std::optional<QueuedSlots::Slot> QueuedSlots::take() {
    std::unique_lock lock(mutex_);
    const std::uint64_t ticket = nextTicket_++;
    // Everyone is woken at each change and all but the caller whose turn it is wait on: a few
    // hundred waiters at the most, each woken once a slot goes round.
    if (!changed_.wait(lock, stopToken(), [&] { return ticket == serving_ && held_ < count_; })) return std::nullopt;
    ++serving_;
    ++held_;
    changed_.notify_all();  // the next in line may find a slot free as well
    return Slot(*this);
}

bool QueuedSlots::waitForAGiveBack(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    const std::uint64_t seen = givenBack_;
    changed_.wait_until(lock, stopToken(), deadline, [&] { return givenBack_ != seen; });
    return !stopRequested();
}

void QueuedSlots::giveBack() {
    {
        std::lock_guard lock(mutex_);
        --held_;
        ++givenBack_;
    }
    changed_.notify_all();
}

}  // namespace tixing::platform
