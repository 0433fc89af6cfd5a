/*
 * Guards three strings with one mutex, locked per call: a reader gets whole strings, though not
 * necessarily three from the same moment.
 */
#include "search/SearchFields.h"

void SearchFields::SetMask(std::string text) {
    std::lock_guard lock(mutex_);
    mask_ = std::move(text);
}

void SearchFields::SetFolder(std::string bytes) {
    std::lock_guard lock(mutex_);
    folder_ = std::move(bytes);
}

void SearchFields::SetThreshold(std::string text) {
    std::lock_guard lock(mutex_);
    threshold_ = std::move(text);
    // Raised after the text changes, so a reader who sees this version reads this text or a later
    // one.
    thresholdVersion_.fetch_add(1);
}

std::string SearchFields::Mask() const {
    std::lock_guard lock(mutex_);
    return mask_;
}

std::string SearchFields::Folder() const {
    std::lock_guard lock(mutex_);
    return folder_;
}

std::string SearchFields::Threshold() const {
    std::lock_guard lock(mutex_);
    return threshold_;
}
