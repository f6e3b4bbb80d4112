#pragma once
// Diagnostics of course and performance files (.3dc, .3dp) that look at a file without loading
// it: the version, the number of legs, the length of the course and the number of samples. The
// course editor asks it whether a file on disk holds a course of non-zero length.
//
// The scan reads the file's sections by their own lengths and never beyond the file: a section it
// does not know is stepped over, a damaged length ends the scan with what was gathered, and an
// enciphered body (version 7) is deciphered in memory before it is read.

#include <cstdint>
#include <cstdio>
#include <string>

struct ChunkFileSummary {
    uint32_t version;     // the leading version word
    char path[256];       // the scanned path (cut to 255 characters)
    uint32_t legCount;    // of the course-legs section
    float courseLength;   // metres: legs of types 2 and 3 after the first leg of type 0
    uint32_t recordCount; // samples, from the performance header
};
static_assert(sizeof(ChunkFileSummary) == 272);

// Filled by each scan; cleared before it.
extern ChunkFileSummary g_chunkFileSummary;

// The summary of the file, or null when it cannot be opened.
const ChunkFileSummary* scanChunkFile(const char* path);
// The same scan of a file's bytes held in memory; the path only names them in the summary.
const ChunkFileSummary* scanChunkContents(const char* path, std::string contents);

// The four characters as a little-endian word (first character in the lowest byte).
uint32_t tagValue(const char* tag);

// Like scanChunkFile, and also writes the speed (mph), power, time and time step of every sample
// to "loadnew.txt" in the current folder, with the mean time step at the end. Sections tagged
// "PERF", "WIND" and "DCRS" are accepted as well. Null when the file cannot be opened.
const ChunkFileSummary* scanChunkFileSpeeds(const char* path);

// A 23-byte block of random bytes that some files start with: written at the start of a file
// (anywhere else is a fatal error), and read back. False when it cannot be written or read whole.
inline constexpr int kRandomBlockSize = 23;
bool writeRandomBlock(std::FILE* file);
bool readRandomBlock(std::FILE* file, uint8_t* block);
