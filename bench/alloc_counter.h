// Counts the heap allocations of the whole process, so that a benchmark can show that a path
// allocates nothing per sample. Linked into a benchmark program, it replaces malloc and the global
// operator new; nothing else in the program has to change.
#pragma once

#include <cstdint>

namespace tarnix::bench {

// Allocations (malloc, calloc, realloc, aligned forms, operator new of every form) since start.
uint64_t heapAllocations();

}  // namespace tarnix::bench
