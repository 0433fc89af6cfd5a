#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

// What a search reads of the window's fields: copies of the mask, the start
// folder and the threshold, kept current by the UI thread on every edit, so
// a worker reads them without ever waiting for the UI thread. The window
// owns one; the engine only reads it.
class SearchFields {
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
