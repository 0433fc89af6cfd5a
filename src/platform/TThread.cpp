#include "platform/TThread.h"

#include <thread>

namespace platform {

void TThread::Start(std::unique_ptr<TThread> thread) {
    std::thread([self = std::move(thread)]() mutable {
        try {
            self->Execute();
        } catch (...) {
            // The body's own failures end it quietly.
        }
        self.reset();
    }).detach();
}

} // namespace platform
