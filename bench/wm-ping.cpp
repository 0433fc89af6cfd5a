// How quickly a window answers its window manager: sends _NET_WM_PING to
// the window every few milliseconds, as a window manager does to find a hung
// program, and times each answer (the toolkit sends the ping back to the
// root window from its event loop). Runs until interrupted (SIGINT or
// SIGTERM) or for the seconds given, then prints the round trips.
//
//   buscador-wm-ping WINDOW [INTERVAL_MS [SECONDS]]
//   buscador-wm-ping WINDOW --close
//
// With --close it asks the window to close (WM_DELETE_WINDOW), as a window
// manager's close button does, and ends.
//
// Needs a display with no window manager (a window manager takes the
// root window's redirect and the answers with it).
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kDefaultIntervalMs = 20; // a window manager pings far less often; fine enough to
                                       // see a stall of one frame
volatile std::sig_atomic_t stopAsked = 0;

void AskStop(int /*signal*/) {
    stopAsked = 1;
}

double Percentile(std::vector<double> values, double share) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const auto at =
        static_cast<std::size_t>(std::lround(share * static_cast<double>(values.size() - 1)));
    return values[std::min(at, values.size() - 1)];
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc < 2) {
        std::fputs("usage: buscador-wm-ping WINDOW [INTERVAL_MS [SECONDS]]\n", stderr);
        return 2;
    }
    const Window window = std::strtoul(argv[1], nullptr, 0);
    const bool close = argc > 2 && std::strcmp(argv[2], "--close") == 0;
    const int interval = argc > 2 && !close ? std::atoi(argv[2]) : kDefaultIntervalMs;
    const double seconds = argc > 3 ? std::atof(argv[3]) : 0;
    if (window == 0 || interval <= 0) {
        std::fputs("buscador-wm-ping: bad window or interval\n", stderr);
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fputs("buscador-wm-ping: no display\n", stderr);
        return 1;
    }
    if (close) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] =
            static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, window, False, NoEventMask, &event);
        XCloseDisplay(display);
        return 0;
    }
    std::signal(SIGINT, AskStop);
    std::signal(SIGTERM, AskStop);
    const Window root = DefaultRootWindow(display);
    const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    const Atom ping = XInternAtom(display, "_NET_WM_PING", False);
    // The answer is sent to the root window, for its structure or
    // substructure listeners (toolkits differ in which).
    XSelectInput(display, root, StructureNotifyMask | SubstructureNotifyMask);

    std::map<unsigned long, Clock::time_point> sent; // by the ping's timestamp
    std::vector<double> trips;
    unsigned long stamp = 1;
    const Clock::time_point start = Clock::now();
    Clock::time_point next = start;
    const int fd = ConnectionNumber(display);
    while (!stopAsked) {
        const Clock::time_point now = Clock::now();
        if (seconds > 0 && now - start > std::chrono::duration<double>(seconds)) break;
        if (now >= next) {
            XEvent event{};
            event.xclient.type = ClientMessage;
            event.xclient.window = window;
            event.xclient.message_type = protocols;
            event.xclient.format = 32;
            event.xclient.data.l[0] = static_cast<long>(ping);
            event.xclient.data.l[1] = static_cast<long>(stamp);
            event.xclient.data.l[2] = static_cast<long>(window);
            XSendEvent(display, window, False, NoEventMask, &event);
            XFlush(display);
            sent[stamp++] = now;
            next += std::chrono::milliseconds(interval);
            if (next < now) next = now + std::chrono::milliseconds(interval);
        }
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type != ClientMessage || event.xclient.message_type != protocols ||
                static_cast<Atom>(event.xclient.data.l[0]) != ping)
                continue;
            const auto it = sent.find(static_cast<unsigned long>(event.xclient.data.l[1]));
            if (it == sent.end()) continue;
            trips.push_back(
                std::chrono::duration<double, std::milli>(Clock::now() - it->second).count());
            sent.erase(it);
        }
        const auto wait =
            std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now()).count();
        pollfd in{fd, POLLIN, 0};
        ::poll(&in, 1, static_cast<int>(std::max<long long>(0, wait)));
    }
    // A ping still unanswered counts as long as it has waited so far.
    const Clock::time_point end = Clock::now();
    for (const auto& [id, when] : sent)
        trips.push_back(std::chrono::duration<double, std::milli>(end - when).count());
    std::printf("pings: %zu, unanswered: %zu, p50 %.1f ms, p95 %.1f ms, max %.1f ms\n",
                trips.size(), sent.size(), Percentile(trips, 0.5), Percentile(trips, 0.95),
                trips.empty() ? 0.0 : *std::max_element(trips.begin(), trips.end()));
    XCloseDisplay(display);
    return 0;
}
