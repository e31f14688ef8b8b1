#include <gtest/gtest.h>
// After GoogleTest, whose names Xlib's macros (None, Bool) would replace.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>

#include <memory>

#include "tests/support/private_display.h"
#include "tests/support/x_probe.h"

namespace tixing::testing {
namespace {

// Told that the keyboard is new, fcitx5 reads the key map again, and an input-method request that
// comes meanwhile can lie unread until something more reaches it, which on a quiet test display is
// never. A test's keys must not be the cause: the first of them used to be, coming from another
// device than the server's last key.
TEST(TestDisplay, ItsFirstSynthesisedKeyTellsNoClientOfANewKeyboard) {
    PrivateDisplay display;
    std::unique_ptr<Display, decltype(&XCloseDisplay)> client(XOpenDisplay(display.name().c_str()), &XCloseDisplay);
    ASSERT_TRUE(client);
    int opcode = 0;
    int xkbEvent = 0;
    int error = 0;
    int major = XkbMajorVersion;
    int minor = XkbMinorVersion;
    ASSERT_TRUE(XkbQueryExtension(client.get(), &opcode, &xkbEvent, &error, &major, &minor));
    XkbSelectEvents(client.get(), XkbUseCoreKbd, XkbNewKeyboardNotifyMask, XkbNewKeyboardNotifyMask);
    XSync(client.get(), False);

    XProbe probe(display.name().c_str());
    probe.key("a");  // returns once the server has taken it, and sent what it caused
    // The server answers this after the events it sent before.
    XSync(client.get(), False);
    int told = 0;
    XEvent event;
    while (XCheckTypedEvent(client.get(), xkbEvent, &event)) {
        told += reinterpret_cast<XkbEvent&>(event).any.xkb_type == XkbNewKeyboardNotify;
    }
    EXPECT_EQ(told, 0) << "the key had the server announce a new keyboard";
}

}  // namespace
}  // namespace tixing::testing
