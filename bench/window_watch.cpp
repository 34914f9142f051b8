// SPDX-License-Identifier: Apache-2.0
// Starts a program and prints how long it took, from just before its process
// was started, until its first top-level window was mapped and until that
// window got its first Expose event, as seen by the X server: the same
// measure for any program, taken outside it.
//
//   window_watch [--keep] PROGRAM [ARGS...]
//
// Prints "map_ms=... expose_ms=... title=..." on one line (the title of the
// window that showed).  A window mapped before the watcher's request for its
// Expose events reached the server has its Expose sent to nobody: when the
// window's Expose has not come 200 ms after its map, the map time stands for
// it and the line ends in " expose=missed" (without a window manager the
// server exposes a window as it maps it).  The program is killed once
// its window is exposed (with --keep it is left running and its process id
// printed as pid=...).  Exit status 1 when the program ends first or nothing
// shows within 60 seconds.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <set>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

double NowMs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

// The _NET_WM_PID of a window, or 0 when it has none.
long WindowPid(Display* dpy, Window w, Atom pidAtom)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    long pid = 0;
    if (XGetWindowProperty(dpy, w, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) ==
            Success &&
        data && type == XA_CARDINAL && format == 32 && count == 1)
        pid = *reinterpret_cast<long*>(data);
    if (data)
        XFree(data);
    return pid;
}

int IgnoreErrors(Display*, XErrorEvent*)
{
    return 0;  // a window may be gone before we look at it
}

} // namespace

int main(int argc, char** argv)
{
    int first = 1;
    bool keep = false;
    if (argc > 1 && std::strcmp(argv[1], "--keep") == 0) {
        keep = true;
        first = 2;
    }
    if (first >= argc) {
        std::fprintf(stderr, "usage: window_watch [--keep] PROGRAM [ARGS...]\n");
        return 2;
    }
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        std::fprintf(stderr, "window_watch: cannot open the display\n");
        return 1;
    }
    XSetErrorHandler(IgnoreErrors);
    const Window root = DefaultRootWindow(dpy);
    const Atom pidAtom = XInternAtom(dpy, "_NET_WM_PID", False);
    XSelectInput(dpy, root, SubstructureNotifyMask);
    XSync(dpy, False);

    const double start = NowMs();
    const pid_t child = fork();
    if (child < 0) {
        std::perror("fork");
        return 1;
    }
    if (child == 0) {
        close(ConnectionNumber(dpy));
        execvp(argv[first], argv + first);
        std::perror("exec");
        _exit(127);
    }

    // Every new top-level window is watched for its own map and expose
    // events from its creation on, before its program can map it.
    Window shown = None;
    double mapMs = -1, exposeMs = -1;
    bool missed = false;
    std::set<Window> late;  // windows already mapped when their events were asked for
    const double deadline = start + 60000;
    while (exposeMs < 0) {
        if (!XPending(dpy)) {
            int status = 0;
            if (waitpid(child, &status, WNOHANG) == child) {
                std::fprintf(stderr, "window_watch: the program ended before its window showed\n");
                return 1;
            }
            if (shown != None && late.count(shown) && NowMs() > start + mapMs + 200) {
                exposeMs = mapMs;
                missed = true;
                break;
            }
            if (NowMs() > deadline) {
                std::fprintf(stderr, "window_watch: no window within 60 s\n");
                kill(child, SIGKILL);
                waitpid(child, nullptr, 0);
                return 1;
            }
            pollfd pfd{ConnectionNumber(dpy), POLLIN, 0};
            poll(&pfd, 1, 50);
            continue;
        }
        XEvent ev;
        XNextEvent(dpy, &ev);
        const double t = NowMs();
        switch (ev.type) {
        case CreateNotify:
            if (ev.xcreatewindow.parent == root && !ev.xcreatewindow.override_redirect) {
                XSelectInput(dpy, ev.xcreatewindow.window, ExposureMask | StructureNotifyMask);
                // Answered after the selection took effect: mapped by then,
                // its Expose may have gone before it.
                XWindowAttributes attributes;
                if (XGetWindowAttributes(dpy, ev.xcreatewindow.window, &attributes) &&
                    attributes.map_state != IsUnmapped)
                    late.insert(ev.xcreatewindow.window);
            }
            break;
        case MapNotify:
            // Both the root's and the window's own notice arrive; one counts.
            if (shown == None && ev.xmap.event == root && !ev.xmap.override_redirect &&
                WindowPid(dpy, ev.xmap.window, pidAtom) == child) {
                shown = ev.xmap.window;
                mapMs = t - start;
            }
            break;
        case Expose:
            if (shown != None && ev.xexpose.window == shown)
                exposeMs = t - start;
            break;
        default:
            break;
        }
    }
    char* title = nullptr;
    XFetchName(dpy, shown, &title);
    std::printf("map_ms=%.1f expose_ms=%.1f title=%s%s\n", mapMs, exposeMs, title ? title : "",
                missed ? " expose=missed" : "");
    if (title)
        XFree(title);
    if (keep) {
        std::printf("pid=%d\n", static_cast<int>(child));
    } else {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
    }
    std::fflush(stdout);
    XCloseDisplay(dpy);
    return 0;
}
