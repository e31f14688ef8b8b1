#include "platform/window/dispatcher.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <system_error>

namespace tixing::platform::window {

Dispatcher::Dispatcher() : owner_(std::this_thread::get_id()), wakeFd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (wakeFd_ < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
}

Dispatcher::~Dispatcher() {
    close();
    ::close(wakeFd_);
}

bool Dispatcher::call(const std::function<void()>& work) {
    if (std::this_thread::get_id() == owner_) {
        if (gone()) return false;
        work();
        return true;
    }
    Request request;
    request.work = &work;
    std::unique_lock lock(mutex_);
    if (closed_) return false;
    queue_.push_back(&request);
    wake();
    // Work that has begun is waited for even if the window goes while it runs (it may be the very
    // work that destroys the window).
    finished_.wait(lock, [&] { return request.finished || (closed_ && !request.running); });
    if (!request.finished) return false;
    if (request.failure) std::rethrow_exception(request.failure);
    return true;
}

void Dispatcher::wake() {
    std::uint64_t one = 1;
    // The counter only has to become non-zero; a failed write means it already is.
    [[maybe_unused]] ssize_t written = write(wakeFd_, &one, sizeof one);
}

bool Dispatcher::gone() const {
    std::lock_guard lock(mutex_);
    return closed_;
}

void Dispatcher::runQueued() {
    // Resetting the counter first: work queued from now on wakes the loop again.
    std::uint64_t count;
    [[maybe_unused]] ssize_t drained = read(wakeFd_, &count, sizeof count);
    std::unique_lock lock(mutex_);
    while (!queue_.empty() && !closed_) {
        Request* request = queue_.front();
        queue_.pop_front();
        request->running = true;
        lock.unlock();
        try {
            (*request->work)();
        } catch (...) {
            request->failure = std::current_exception();
        }
        lock.lock();
        request->finished = true;
        finished_.notify_all();
    }
}

void Dispatcher::close() {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    closed_ = true;
    queue_.clear();
    finished_.notify_all();
}

}  // namespace tixing::platform::window
