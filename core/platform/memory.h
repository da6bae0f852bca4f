#pragma once
// The C library's allocator and the memory it keeps. Terminal output, diffs and saved sessions pass
// through large buffers that are freed again soon; the allocator would otherwise keep raising the
// size from which it maps buffers of their own, and keep what was freed in its pools for good.

namespace vorn {

// Buffers of 128 KiB and more are always mapped on their own and given back to the system when
// freed. Called once at the start, before any thread.
void configure_allocator();

// Gives the free memory in the allocator's pools back to the system; after calls that free much
// (a removed agent, a saved or restored session). Takes a few milliseconds at most: never on the
// main thread.
void release_free_memory();

}
