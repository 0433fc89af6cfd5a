#include "platform/system/TThread.h"

#include "platform/system/Logging.h"

#include <sys/resource.h>
#include <unistd.h>

#include <exception>
#include <system_error>
#include <thread>

namespace platform {

bool TThread::Start(std::unique_ptr<TThread> thread) {
    try {
        std::thread([self = std::move(thread)]() mutable {
            try {
                self->Execute();
            } catch (const std::exception& e) {
                // The body's own failures end it; nobody waits to be told.
                qCWarning(lcBuscador, "a worker thread ended on an error: %s", e.what());
            } catch (...) {
                qCWarning(lcBuscador, "a worker thread ended on an error");
            }
            self.reset();
        }).detach();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

void LowerThreadPriority() {
    // On Linux a thread's niceness is its own: this one thread only.
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), kBackgroundNiceness);
}

} // namespace platform
