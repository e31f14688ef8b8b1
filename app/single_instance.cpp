#include "app/single_instance.h"

#include <unistd.h>

#include <chrono>
#include <exception>
#include <future>
#include <optional>
#include <string>

#include "platform/tasks.h"
#include "platform/window/x11/manager_selection.h"

namespace tixing {
namespace {

using platform::window::ManagerSelection;

// Two users on one display each have their own: the user's id is part of the name.
std::string selectionPrefix() { return "_TIXING_U" + std::to_string(getuid()); }
constexpr const char* showPanel = "_TIXING_SHOW_PANEL";
// The owner answers from a thread that does nothing else, within milliseconds even on a busy
// machine; one silent this long is stopped (Ctrl+Z in its terminal) or caught in a loop.
constexpr std::chrono::milliseconds hungOwner{2000};

}  // namespace

std::unique_ptr<SingleInstance> SingleInstance::claim() {
    std::unique_ptr<SingleInstance> instance(new SingleInstance);
    std::promise<ManagerSelection::Claim> claimed;
    std::future<ManagerSelection::Claim> outcome = claimed.get_future();
    // The selection's window lives on the thread that serves it, from first to last.
    instance->owner_ = std::jthread([self = instance.get(), claimed = std::move(claimed)](std::stop_token stop) mutable {
        std::optional<ManagerSelection> selection;
        try {
            selection.emplace(selectionPrefix(), showPanel);
            const ManagerSelection::Claim claim = selection->claim(hungOwner);
            claimed.set_value(claim);
            if (claim != ManagerSelection::Claim::owned) return;
        } catch (...) {
            claimed.set_exception(std::current_exception());
            return;
        }
        selection->serve(stop, {[self](Time) { return self->take(); },
                                [self](Time requestedAt) { self->carryOut(requestedAt); }});
    });
    if (outcome.get() == ManagerSelection::Claim::handedOver) return nullptr;
    return instance;
}

SingleInstance::~SingleInstance() {
    {
        std::lock_guard lock(mutex_);
        ending_ = true;
    }
    owner_.request_stop();
}

void SingleInstance::servePanels() {
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            panelUp_ = true;
            panelWanted_ = false;  // the panel about to come up is the one asked for
        }
        servePanel([this](BringPanelToFront bring) {
            std::lock_guard lock(mutex_);
            bringToFront_ = std::move(bring);
        });
        {
            std::lock_guard lock(mutex_);
            panelUp_ = false;
            bringToFront_ = nullptr;
        }
        if (!anotherPanelWanted()) return;
    }
}

bool SingleInstance::anotherPanelWanted() {
    std::unique_lock lock(mutex_);
    while (!platform::stopRequested()) {
        if (panelWanted_) return true;
        waitOver_ = std::stop_source();
        const std::stop_token interrupt = waitOver_.get_token();
        lock.unlock();
        const bool allEnded = platform::waitForAllTasks(interrupt);
        lock.lock();
        if (allEnded && !panelWanted_) break;
    }
    // From here on an asker is refused, and takes the selection once this process has let it go.
    ending_ = true;
    return false;
}

bool SingleInstance::take() {
    std::lock_guard lock(mutex_);
    if (ending_ || platform::stopRequested()) return false;
    panelWanted_ = true;
    if (!panelUp_) waitOver_.request_stop();
    return true;
}

void SingleInstance::carryOut(unsigned long requestedAt) {
    BringPanelToFront bring;
    {
        std::lock_guard lock(mutex_);
        if (!panelUp_) return;  // the loop opens one, as panelWanted_ says
        if (!bringToFront_) {
            panelWanted_ = false;  // still being built: it comes up at the front anyway
            return;
        }
        bring = bringToFront_;
    }
    // Served once the panel is at the front; a panel that closes first leaves the request to the next.
    bring(requestedAt, [this] {
        std::lock_guard lock(mutex_);
        panelWanted_ = false;
    });
}

}  // namespace tixing
