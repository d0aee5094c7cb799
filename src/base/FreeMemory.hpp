#pragma once
// Gives memory the allocator holds free back to the system. glibc keeps what a program frees in its
// arenas (one per thread that allocated), so the pages of a finished burst, such as a played video's
// decoder and cache, stay resident until something trims them. Any thread; it locks each arena in
// turn, so call it off the user interface's thread.

namespace pellora::base {

void returnFreeMemory();

// Makes every block of 256 KiB or more a mapping of its own, which goes back to the system when it
// is freed. glibc otherwise raises that bound to the largest block freed so far, so after the first
// play the decoder's frames, the video's textures and the software renderer's buffers come from the
// threads' arenas and stay resident there, a few megabytes in each, after the player has closed.
// Call it once, first thing in main.
void mapLargeBlocksApart();

// Lets every thread share four arenas. glibc otherwise gives each new thread an arena of its own,
// up to eight per processor, and the software renderer's, libmpv's and the player's threads (made
// again for each play) each leave scattered live blocks in theirs that pin their pages, which no trim can
// give back: after one play and a long idle, tens of megabytes stay resident for nothing. Call it
// once, first thing in main, before any other thread exists.
void shareFewArenas();

// Runs `returnFreeMemory` on a short-lived thread of its own and returns at once.
void returnFreeMemoryInBackground();

}  // namespace pellora::base
