#include "platform/system/TThread.h"

#include <system_error>
#include <thread>

namespace platform {

bool TThread::Start(std::unique_ptr<TThread> thread) {
    try {
        std::thread([self = std::move(thread)]() mutable {
            try {
                self->Execute();
            } catch (...) {
                // The body's own failures end it quietly.
            }
            self.reset();
        }).detach();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

} // namespace platform
