#pragma once

#include <atomic>
#include <cstdint>

// State shared by the window and the search worker: single words, no locks,
// one instance each for the whole program. The window hands the search
// references to them (see search/SearchShared.h); only window/ names them.
extern std::atomic<bool> SearchRunning;      // raised by the worker, cleared by "Detener busqueda"
extern std::atomic<bool> SizeFilterOn;       // mirrors the "Activar" check box
extern std::atomic<std::int32_t> FoundCount; // rows completed in this run
extern std::atomic<std::int32_t> SortColumn; // result column last clicked
extern std::atomic<std::int32_t> BusyTick;   // drives the busy gauge
