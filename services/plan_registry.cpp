/*
 * Keeps the reminders in a map by id and hands each one's task a ticket that refers back to its
 * entry. Listing, cancelling, claiming and rescheduling all work on that entry under the
 * registry's mutex, while the ticket's poll of the cancelled flag reads it without. A cancel or a
 * claim only marks the entry; it leaves the map when its ticket is destroyed or assigned over, so
 * the flag's address stays valid for as long as the ticket polls it.
 */
#include "services/plan_registry.h"

#include <algorithm>
#include <cstdio>
#include <tuple>
#include <utility>

namespace tixing {

// The source is left with a null registry, so its destructor does not take out the entry that now
// belongs to this ticket.
PlanRegistry::Ticket::Ticket(Ticket&& other) noexcept
    : registry_(std::exchange(other.registry_, nullptr)),
      id_(std::exchange(other.id_, 0)),
      cancelled_(std::exchange(other.cancelled_, nullptr)) {}

PlanRegistry::Ticket& PlanRegistry::Ticket::operator=(Ticket&& other) noexcept {
    if (this != &other) {
        // The entry held until now goes first: once id_ is overwritten, nothing could take it out
        // of the map.
        if (registry_) registry_->remove(id_);
        registry_ = std::exchange(other.registry_, nullptr);
        id_ = std::exchange(other.id_, 0);
        cancelled_ = std::exchange(other.cancelled_, nullptr);
    }
    return *this;
}

PlanRegistry::Ticket::~Ticket() {
    if (registry_) registry_->remove(id_);
}

bool PlanRegistry::Ticket::cancelled() const { return cancelled_ && cancelled_->load(std::memory_order_relaxed); }

bool PlanRegistry::Ticket::claimToFire() {
    if (!registry_) return false;
    std::lock_guard lock(registry_->mutex_);
    auto entry = registry_->entries_.find(id_);
    // Checked and marked under the lock that cancel() takes, so of a claim and a cancel that meet,
    // only the first succeeds.
    if (entry == registry_->entries_.end() || entry->second.cancelled || entry->second.fired) return false;
    entry->second.fired = true;
    return true;
}

void PlanRegistry::Ticket::reschedule(std::int64_t dueSecond) {
    if (!registry_) return;
    std::lock_guard lock(registry_->mutex_);
    auto entry = registry_->entries_.find(id_);
    if (entry != registry_->entries_.end()) entry->second.dueSecond = dueSecond;
}

PlanRegistry::Ticket PlanRegistry::add(std::string text, TimeOfDay firesAt, std::int64_t dueSecond) {
    std::lock_guard lock(mutex_);
    // Counts from 1, so the 0 of an empty ticket never names an entry.
    const PlanId id = ++lastId_;
    // In place: the flag the ticket watches stays where it is until the ticket takes it out.
    Entry& entry = entries_[id];
    entry.text = std::move(text);
    entry.firesAt = firesAt;
    entry.dueSecond = dueSecond;
    return Ticket(*this, id, entry.cancelled);
}

namespace {

// The calendar day of a reading of the local clock, counted on from the clock's first.
std::int64_t dayOf(std::int64_t localSecond) {
    std::int64_t day = localSecond / secondsPerDay;
    // Division rounds towards zero, so a negative reading needs one day less: -1 gives quotient 0
    // and remainder -1, hence day -1.
    return localSecond % secondsPerDay < 0 ? day - 1 : day;
}

}  // namespace

std::vector<WaitingPlan> PlanRegistry::waiting(const ClockReading& now) const {
    const std::int64_t today = dayOf(now.localSecond);
    struct Listed {
        std::int64_t dueSecond;
        WaitingPlan plan;
    };
    std::vector<Listed> listed;
    {
        std::lock_guard lock(mutex_);
        listed.reserve(entries_.size());
        for (const auto& [id, entry] : entries_) {
            if (entry.cancelled || entry.fired) continue;
            char firesAt[16];
            std::snprintf(firesAt, sizeof firesAt, "%02d:%02d:%02d", entry.firesAt.hours, entry.firesAt.minutes,
                          entry.firesAt.seconds);
            // Compares days, not distance: at 23:59:50, a reminder due at 00:00:10 is only 20
            // seconds off but counts as tomorrow's.
            listed.push_back({entry.dueSecond, {id, firesAt, dayOf(entry.dueSecond) > today, entry.text}});
        }
    }
    // Ids grow in the order reminders are started.
    std::ranges::sort(listed, [](const Listed& a, const Listed& b) {
        return std::tie(a.dueSecond, a.plan.id) < std::tie(b.dueSecond, b.plan.id);
    });
    std::vector<WaitingPlan> plans;
    plans.reserve(listed.size());
    for (Listed& one : listed) plans.push_back(std::move(one.plan));
    return plans;
}

bool PlanRegistry::cancel(PlanId id) {
    std::lock_guard lock(mutex_);
    auto entry = entries_.find(id);
    if (entry == entries_.end() || entry->second.cancelled || entry->second.fired) return false;
    entry->second.cancelled.store(true, std::memory_order_relaxed);
    return true;
}

void PlanRegistry::remove(PlanId id) {
    std::lock_guard lock(mutex_);
    entries_.erase(id);
}

PlanRegistry& waitingPlans() {
    static PlanRegistry* registry = new PlanRegistry;  // never destroyed: tasks may outlive static destructors
    return *registry;
}

}  // namespace tixing
