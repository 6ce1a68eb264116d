/*
 * Drives an X display through XTEST. WaitForWindow finds the largest viewable top-level window
 * whose _NET_WM_PID matches a pid and stores it in Impl. Click converts coordinates given relative
 * to that window into root coordinates and fakes a left-button press and release. Type fakes a
 * press and release for each character that has a keycode. Each call ends with XSync, so its
 * events have reached the server before it returns.
 */
#include "tests/support/display_input.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <stdexcept>
#include <thread>

namespace testsupport {

struct DisplayInput::Impl {
    Display* display = nullptr;
    Window window = 0;

    pid_t PidOf(Window w) const {
        // With only_if_exists True, None comes back when no client has created the atom, and then
        // no window can match.
        const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", True);
        if (pidAtom == None) return -1;
        Atom type;
        int format;
        unsigned long count, after;
        unsigned char* data = nullptr;
        pid_t pid = -1;
        // Asks for one 32-bit value; Xlib hands format-32 data to the client as an array of long,
        // which is why an unsigned long is read.
        if (XGetWindowProperty(display, w, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format,
                               &count, &after, &data) == Success &&
            data && count == 1 && format == 32) {
            pid = static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data));
        }
        if (data) XFree(data);
        return pid;
    }

    // The largest viewable top-level window of pid, 0 when there is none.
    Window Find(pid_t pid) const {
        Window root, parent, *children = nullptr;
        unsigned count = 0;
        Window best = 0;
        long bestArea = 0;
        // Only direct children of the root window are examined.
        if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
            return 0;
        }
        for (unsigned i = 0; i < count; ++i) {
            XWindowAttributes a;
            if (!XGetWindowAttributes(display, children[i], &a) || a.map_state != IsViewable) {
                continue;
            }
            if (PidOf(children[i]) != pid) continue;
            // The area is computed in long to avoid int overflow; because the comparison is
            // strict, the first of two equal-sized windows is kept.
            const long area = long(a.width) * a.height;
            if (area > bestArea) {
                best = children[i];
                bestArea = area;
            }
        }
        if (children) XFree(children);
        return best;
    }
};

DisplayInput::DisplayInput(const std::string& display) : impl_(std::make_unique<Impl>()) {
    impl_->display = XOpenDisplay(display.c_str());
    if (!impl_->display) throw std::runtime_error("cannot open display " + display);
    int event, error, major, minor;
    if (!XTestQueryExtension(impl_->display, &event, &error, &major, &minor)) {
        XCloseDisplay(impl_->display);
        throw std::runtime_error("the display has no XTEST");
    }
}

DisplayInput::~DisplayInput() {
    XCloseDisplay(impl_->display);
}

bool DisplayInput::WaitForWindow(pid_t pid, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    // A do-while loop, so the search runs once even when limit is zero.
    do {
        if ((impl_->window = impl_->Find(pid)) != 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < end);
    return false;
}

std::chrono::steady_clock::time_point DisplayInput::Click(int x, int y, int unitsWide,
                                                          int unitsHigh) {
    Display* d = impl_->display;
    XWindowAttributes a;
    XGetWindowAttributes(d, impl_->window, &a);
    int rootX = 0, rootY = 0;
    Window child;
    // Gives the window's origin in root coordinates.
    XTranslateCoordinates(d, impl_->window, DefaultRootWindow(d), 0, 0, &rootX, &rootY, &child);
    // The multiplication happens before the integer division. For example, a window 800 pixels
    // wide with unitsWide 100 and x 50 gives 400 pixels right of the origin. Screen -1 means the
    // current screen.
    XTestFakeMotionEvent(d, -1, rootX + x * a.width / unitsWide, rootY + y * a.height / unitsHigh,
                         CurrentTime);
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    // The sync after the press means the returned time is taken once the press has reached the
    // server, just before the release is sent.
    XSync(d, False);
    const auto released = std::chrono::steady_clock::now();
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    XSync(d, False);
    return released;
}

void DisplayInput::Type(const std::string& text) {
    Display* d = impl_->display;
    for (const char c : text) {
        // XStringToKeysym takes keysym names; letters and digits are their own names, but "." is
        // not, so it is mapped directly. Characters with no keycode (0) are skipped.
        const KeySym symbol = c == '.' ? XK_period : XStringToKeysym(std::string(1, c).c_str());
        const KeyCode code = XKeysymToKeycode(d, symbol);
        if (code == 0) continue;
        XTestFakeKeyEvent(d, code, True, CurrentTime);
        XTestFakeKeyEvent(d, code, False, CurrentTime);
    }
    // A single sync flushes all the key events together.
    XSync(d, False);
}

}  // namespace testsupport
