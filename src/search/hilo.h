#pragma once

#include "platform/system/TThread.h"

#include <functional>
#include <memory>

class TForm3;
struct SearchRun;

// The search worker: one per press of "Buscar", running one whole search.
class hilo : public platform::TThread {
public:
    hilo(TForm3& form, std::shared_ptr<SearchRun> run);

    // Test hook: called on the worker's thread as its body begins. Set it
    // only while no worker runs.
    static void SetStartHook(std::function<void()> hook);

protected:
    void Execute() override;

private:
    TForm3& form_;
    std::shared_ptr<SearchRun> run_;
};
