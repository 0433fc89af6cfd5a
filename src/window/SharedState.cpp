/*
 * Defines the search's shared atomics, constant-initialised so they are ready before any
 * constructor runs.
 */
#include "window/SharedState.h"

std::atomic<bool> SearchRunning{false};
std::atomic<bool> SizeFilterOn{false};
std::atomic<std::int32_t> FoundCount{0};
std::atomic<std::int32_t> SortColumn{0};
std::atomic<std::int32_t> BusyTick{0};
