#pragma once

#include <X11/Xlib.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/file_descriptor.h"
#include "platform/window/x11/x_connection.h"

namespace tixing::platform::window {

// An input-method server registered on the display (XIM_SERVERS) and running: its selection's owner.
struct RunningServer {
    Atom selection;
    ::Window owner;
};
std::vector<RunningServer> runningServers(XConnection& x);

// Waits, on a thread and a connection of its own, until the input-method server that a window's
// method would connect to answers. XOpenIM asks the server for its locales and transports before it
// connects, and waits for those answers without any deadline: a server that is stopped, or still
// starting, would hold the window's thread for as long. Xlib's own wait for servers to come
// (XRegisterIMInstantiateCallback) opens a method to try, and waits the same way. So the window opens
// a method only once its server has just answered the same question here.
class InputMethodWatch {
public:
    InputMethodWatch(XConnection& connection, ::Window window);
    ~InputMethodWatch();
    InputMethodWatch(const InputMethodWatch&) = delete;
    InputMethodWatch& operator=(const InputMethodWatch&) = delete;

    // Whether opening a method now would ask a server; when not, it cannot wait on one.
    bool serverListed(XConnection& connection) const;

    // Sends the window a message, once, when every server that opening would ask has answered, one of
    // them with the locales it serves; answered() tells it. With now, the servers are asked at once;
    // otherwise once the list of servers changes, as when one starts: a server that has just been
    // given up on is not asked again until it registers anew. The servers of a method just lost are
    // left out: one that is ending may still answer, and change the list as it goes.
    void await(bool now, std::vector<::Window> leaving = {});
    bool answered(const XEvent& event) const;

private:
    void watch(std::stop_token stop);
    void wake();

    std::string displayName_;
    std::string name_;  // of the input method, from the locale's modifiers
    ::Window window_;
    Atom answeredMessage_;
    FileDescriptor wakeFd_;
    std::mutex mutex_;
    bool armed_ = false;
    bool askNow_ = false;
    std::vector<::Window> leaving_;
    std::jthread thread_;  // started when first awaited; last, so that it ends before the rest goes
};

}  // namespace tixing::platform::window
