#pragma once

#include <memory>

namespace platform {

// A thread object whose body runs once on a thread of its own. Nobody joins
// it: the object deletes itself when the body returns. A failure thrown out
// of the body ends the thread; only the log is told.
class TThread {
public:
    TThread() = default;
    TThread(const TThread&) = delete;
    TThread& operator=(const TThread&) = delete;
    virtual ~TThread() = default;

    // Hands `thread` to a new running thread; false when the system has no
    // thread to give (the object is then deleted unrun).
    static bool Start(std::unique_ptr<TThread> thread);

protected:
    virtual void Execute() = 0;
};

// Puts the calling thread behind the process's others when the processor is
// short: its scheduling weight drops (a niceness of
// kBackgroundNiceness), so the window's thread, and the display server
// it talks to, are run first when they wake. Alone on the processor it runs
// as fast as before. Lowering one's own priority never needs a privilege.
inline constexpr int kBackgroundNiceness = 5;
void LowerThreadPriority();

} // namespace platform
