#pragma once
// CD-ROM drives and the audio on their discs: the machine's drives through libcdio, each opened
// as a device that reads the disc's table of contents and its audio sectors (CD-DA, 2352 bytes
// of 44.1 kHz 16-bit stereo PCM each, 75 to the second). libcdio also opens disc images (a .cue
// file with its .bin) by path, the same way.
//
// The interfaces stand between the CD player and the hardware, so the player is tested with a
// scripted drive.
//
// A device is used by one thread at a time.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform::audio {

inline constexpr int kSectorBytes = 2352;
inline constexpr int kSectorsPerSecond = 75;

struct CdTrack {
    int number = 0;     // as on the disc, 1 for the first
    int32_t start = 0;  // first sector (logical sector number)
    bool audio = false; // an audio track (not data)
};

// A disc's table of contents: its tracks in order and the sector where the last one ends.
struct CdToc {
    std::vector<CdTrack> tracks;
    int32_t leadOut = 0;
};

// An opened drive or disc image.
class CdDevice {
public:
    virtual ~CdDevice() = default;
    // The disc's table of contents; false when the drive holds no disc that can be read.
    virtual bool readToc(CdToc& toc) = 0;
    // Reads `count` audio sectors from `sector` into out (count * kSectorBytes bytes): 16-bit
    // little-endian samples, left and right. False when they cannot be read.
    virtual bool readAudio(int32_t sector, int count, uint8_t* out) = 0;
};

// The drives of the machine.
class CdDrives {
public:
    virtual ~CdDrives() = default;
    // The drives' names, in the system's order.
    virtual std::vector<std::string> list() = 0;
    // Opens a drive (or a disc image) by name; null when it cannot be opened.
    virtual std::unique_ptr<CdDevice> open(const std::string& name) = 0;
};

// The machine's CD-ROM drives through libcdio.
std::unique_ptr<CdDrives> systemCdDrives();

} // namespace platform::audio
