#include "window/SharedState.h"

std::atomic<bool> SearchRunning{false};
std::atomic<bool> SizeFilterOn{false};
std::atomic<std::int32_t> FoundCount{0};
std::atomic<std::int32_t> SortColumn{0};
std::atomic<std::int32_t> BusyTick{0};

void FieldCopies::SetMask(std::string text) {
    std::lock_guard lock(mutex_);
    mask_ = std::move(text);
}

void FieldCopies::SetFolder(std::string bytes) {
    std::lock_guard lock(mutex_);
    folder_ = std::move(bytes);
}

void FieldCopies::SetThreshold(std::string text) {
    std::lock_guard lock(mutex_);
    threshold_ = std::move(text);
    thresholdVersion_.fetch_add(1);
}

std::string FieldCopies::Mask() const {
    std::lock_guard lock(mutex_);
    return mask_;
}

std::string FieldCopies::Folder() const {
    std::lock_guard lock(mutex_);
    return folder_;
}

std::string FieldCopies::Threshold() const {
    std::lock_guard lock(mutex_);
    return threshold_;
}
