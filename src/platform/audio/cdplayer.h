#pragma once
// Plays a range of a disc's audio sectors into a PCM sink (the output's music channel), the way a
// CD drive plays audio on its own: a play runs in the background, a new play supersedes the one
// in progress, a stop aborts it, and the position heard is kept where it stopped. Every play that
// ends leaves a notice (finished, superseded, aborted or failed) with the play's number, which
// the owner collects on its own thread.
//
// The sectors are read and written on a worker thread, a fifth of a second at a time, while
// the sink holds less than a second; reads happen outside the lock, so a slow drive never holds
// up the caller. A player made without a worker does that work only when pump() is called
// (tests drive it step by step).
//
// The device and the sink must outlive the player, and the sink must take a chunk whenever it
// holds less than kAheadBytes (the music channel holds two seconds). Every call is safe from any
// thread.

#include "platform/audio/cdrom.h"
#include "platform/audio/sound.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace platform::audio {

// How a play ended; the values are the notice flags of the program's CD interface.
enum class CdNotice {
    Successful = 1, // played to its end and heard
    Superseded = 2, // replaced by a new play
    Aborted = 4,    // stopped
    Failure = 8,    // a sector could not be read
};

struct CdPlayEnd {
    uint32_t play = 0; // the number play() gave
    CdNotice notice = CdNotice::Successful;
};

class CdPlayer {
public:
    // Sectors read per step, and the most the sink is given ahead of what is heard.
    static constexpr int kChunkSectors = kSectorsPerSecond / 5;
    static constexpr size_t kAheadBytes = size_t(kSectorsPerSecond) * kSectorBytes;

    CdPlayer(CdDevice& device, PcmSink& sink, bool worker = true);
    // Stops a play in progress (without a notice) and joins the worker.
    ~CdPlayer();
    CdPlayer(const CdPlayer&) = delete;
    CdPlayer& operator=(const CdPlayer&) = delete;

    // Plays the sectors from `from` up to, not including, `to`; a play in progress ends as
    // superseded. Returns the play's number (never 0), or 0 when the sink cannot be heard or the
    // range is empty (nothing changes then).
    uint32_t play(int32_t from, int32_t to);
    // Ends the play in progress as aborted; what the sink holds is dropped.
    void stop();
    bool playing() const;
    // The sector being heard; after a stop, the one that was being heard when it stopped.
    int32_t position() const;
    // The oldest notice not yet taken; false when there is none.
    bool takeNotice(CdPlayEnd& end);

    // One step of the worker's work: reads and writes the next chunk when the sink wants more,
    // and ends the play once everything was heard. Tests call it on players without a worker.
    void pump();

private:
    void run();
    // With the lock held.
    void finish(CdNotice notice);
    int32_t heard() const;

    CdDevice& m_device;
    PcmSink& m_sink;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_quit = false;
    bool m_playing = false;
    uint32_t m_play = 0;      // the number of the current (or last) play
    uint32_t m_lastPlay = 0;
    int32_t m_next = 0;       // the next sector to read
    int32_t m_end = 0;        // the sector after the range
    int32_t m_position = 0;   // where the last play began, then where it stopped
    std::deque<CdPlayEnd> m_notices;
    std::vector<uint8_t> m_chunk;
    std::thread m_worker;
};

} // namespace platform::audio
