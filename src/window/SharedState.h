#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

// State shared by the window and the search worker: single words, no locks.
extern std::atomic<bool> SearchRunning;      // raised by the worker, cleared by a stop
extern std::atomic<bool> SizeFilterOn;       // mirrors the "Activar" check box
extern std::atomic<std::int32_t> FoundCount; // rows completed in this run
extern std::atomic<std::int32_t> SortColumn; // result column last clicked
extern std::atomic<std::int32_t> BusyTick;   // drives the busy gauge

// Copies of the fields the worker reads, kept current by the UI thread on
// every edit, so the worker never waits for the UI thread.
class FieldCopies {
public:
    void SetMask(std::string text);
    void SetFolder(std::string bytes);
    void SetThreshold(std::string text);

    std::string Mask() const;
    std::string Folder() const;
    std::string Threshold() const;
    // Changes with every edit of the threshold: lets a reader skip re-reading.
    std::uint64_t ThresholdVersion() const { return thresholdVersion_.load(); }

private:
    mutable std::mutex mutex_;
    std::string mask_;
    std::string folder_;
    std::string threshold_;
    std::atomic<std::uint64_t> thresholdVersion_{0};
};
