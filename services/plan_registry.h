#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "services/plan_clock.h"
#include "services/time_of_day.h"
#include "services/waiting_plan.h"

// The reminders that wait, so that they can be listed and cancelled. A reminder is entered when it
// is started and leaves when its scheduler task ends, whichever way it ends. Everything is behind
// one lock: the listing, a cancel, and a task's last look before it fires never cross.
namespace tixing {

class PlanRegistry {
public:
    // A waiting reminder's place in the registry, held by its scheduler task. It takes the reminder
    // out when it goes.
    class Ticket {
    public:
        Ticket() = default;
        Ticket(Ticket&& other) noexcept;
        Ticket& operator=(Ticket&& other) noexcept;
        ~Ticket();

        PlanId id() const { return id_; }
        bool cancelled() const;
        // Whether the reminder may fire now; true at most once, and never once it is cancelled.
        // From then on it is no longer listed and a cancel finds nothing.
        bool claimToFire();
        // The clock was set back: the reminder now falls due at another moment.
        void reschedule(std::int64_t dueSecond);

    private:
        friend class PlanRegistry;
        Ticket(PlanRegistry& registry, PlanId id, const std::atomic<bool>& cancelled)
            : registry_(&registry), id_(id), cancelled_(&cancelled) {}
        PlanRegistry* registry_ = nullptr;
        PlanId id_ = 0;
        const std::atomic<bool>* cancelled_ = nullptr;  // its entry's, which lasts as long as the ticket
    };

    PlanRegistry() = default;
    PlanRegistry(const PlanRegistry&) = delete;
    PlanRegistry& operator=(const PlanRegistry&) = delete;

    // dueSecond: the local clock's reading (ClockReading::localSecond) at which it falls due.
    Ticket add(std::string text, TimeOfDay firesAt, std::int64_t dueSecond);
    // Those still waiting, the one due first at the front; reminders due in the same second in the
    // order they were started. Whether one falls due tomorrow is told by the local clock's reading
    // now, against its due second as its task last set it: a clock set back moves that second at
    // the task's next poll, as it moves the moment the reminder fires.
    std::vector<WaitingPlan> waiting(const ClockReading& now) const;
    // True when the reminder was waiting and now never fires; false when it has fired, is firing,
    // was cancelled before or was never entered.
    bool cancel(PlanId id);

private:
    struct Entry {
        std::string text;
        TimeOfDay firesAt;
        std::int64_t dueSecond = 0;
        // Set under the lock, like everything here. Its task looks at it at every poll without
        // the lock: a thousand reminders wake together ten times a second and would queue for it.
        std::atomic<bool> cancelled = false;
        bool fired = false;
    };

    void remove(PlanId id);

    mutable std::mutex mutex_;
    PlanId lastId_ = 0;
    std::map<PlanId, Entry> entries_;
};

// The program's own, one for the whole process, beside the task count.
PlanRegistry& waitingPlans();

}  // namespace tixing
