// Storage for the catalog's list nodes (files, versions, chunk locators, ...): a million
// small objects of a few sizes. The general heap spends 8 to 23 bytes on each (header and
// rounding to 16); the pool hands out slots of the exact size, carved from 64 KiB slabs,
// and keeps freed slots for the next node of the same size. Slabs are kept until the
// process ends. One thread, as the whole engine.
//
// Under AddressSanitizer free and unused slots are poisoned, so that a node used after it
// was freed is still caught.
#pragma once

#include <cstddef>

namespace qv::lists {

void* AllocateNode(std::size_t size);
void FreeNode(void* node, std::size_t size);

// Bytes held in slabs (in use or free), for the benchmarks.
std::size_t NodePoolBytes();

}  // namespace qv::lists
