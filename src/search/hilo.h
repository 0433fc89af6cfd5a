#pragma once

#include "platform/TThread.h"

#include <memory>

class TForm3;
struct SearchRun;

// The search worker: one per press of "Buscar", running one whole search.
class hilo : public platform::TThread {
public:
    hilo(TForm3& form, std::shared_ptr<SearchRun> run);
    ~hilo() override;

protected:
    void Execute() override;

private:
    TForm3& form_;
    std::shared_ptr<SearchRun> run_;
};
