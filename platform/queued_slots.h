#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <utility>

// A fixed number of slots for something scarce, handed out in the order they were asked for: a
// caller that finds them all held waits its turn behind those that asked before it. Every wait
// ends at the program's stop request (platform/tasks.h); from then on no slot is handed out.
namespace tixing::platform {

class QueuedSlots {
public:
    // Held while the scarce thing is in use; dropping it gives the slot back.
    class Slot {
    public:
        Slot(Slot&& other) noexcept : slots_(std::exchange(other.slots_, nullptr)) {}
        Slot& operator=(Slot&&) = delete;
        Slot(const Slot&) = delete;
        ~Slot();

    private:
        friend class QueuedSlots;
        explicit Slot(QueuedSlots& slots) : slots_(&slots) {}
        QueuedSlots* slots_;
    };

    explicit QueuedSlots(std::size_t count) : count_(count) {}
    QueuedSlots(const QueuedSlots&) = delete;
    QueuedSlots& operator=(const QueuedSlots&) = delete;

    // Waits for a slot, after every caller that asked before; nothing once a stop is requested.
    std::optional<Slot> take();
    // Waits until some holder gives its slot back, or until the deadline; false once a stop is
    // requested.
    bool waitForAGiveBack(std::chrono::steady_clock::time_point deadline);

private:
    void giveBack();

    const std::size_t count_;
    std::mutex mutex_;
    std::condition_variable_any changed_;
    std::size_t held_ = 0;
    std::uint64_t nextTicket_ = 0;  // the place in line of the next caller
    std::uint64_t serving_ = 0;     // the place whose turn it is
    std::uint64_t givenBack_ = 0;   // slots given back so far
};

}  // namespace tixing::platform
