#pragma once

#include "platform/system/TThread.h"
#include "search/SearchShared.h"

#include <functional>
#include <memory>
#include <string>

class SearchRun;

// The search worker: one per press of "Buscar", running one whole search
// from the fields' current inputs and reporting through its run's stream.
class hilo : public platform::TThread {
public:
    // The folder search the worker calls once, with the start folder: the
    // window binds its own SearchFolder here, a test may bind WalkFolder.
    using SearchFolderCall = std::function<void(SearchRun& run, std::string Dir,
                                                const std::string& Mask, bool Recursive)>;

    hilo(std::shared_ptr<SearchRun> run, SearchShared shared, SearchFolderCall searchFolder);

    // Test hook: called on the worker's thread as its body begins. Set it
    // only while no worker runs.
    static void SetStartHook(std::function<void()> hook);

protected:
    void Execute() override;

private:
    std::shared_ptr<SearchRun> run_;
    SearchShared shared_;
    SearchFolderCall searchFolder_;
};
