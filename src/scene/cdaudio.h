#pragma once
// Background music from a music CD. The player lists the machine's CD-ROM drives when it is made,
// opens one of them, and plays ranges of the disc's tracks through the sound output's music
// channel; the ride pauses, resumes and stops it with the race.
//
// Positions are TMSF words: the track in the low byte, then minutes, seconds and frames (75 to the
// second) within the track. Every call returns a result code of the program's CD interface (0 for
// success, the MCI error numbers below otherwise) and keeps it as the last result.
//
// A play may carry a callback. When the play ends by reaching its end, the callback is asked
// (with the play's range and its argument) whether to play the same range again: 1 plays it
// again with the same callback, anything else drops the callback. The end is noticed on the
// player's worker; ProcessNotices acts on it, on the thread of the player's owner (the
// application calls it at every frame tick). A play that is stopped, paused or replaced asks
// nothing.
//
// GUI thread only.

#include "platform/audio/cdplayer.h"
#include "platform/audio/cdrom.h"
#include "platform/audio/sound.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Results of the CD interface.
inline constexpr uint32_t MCIERR_HARDWARE = 262;         // the drive cannot be opened
inline constexpr uint32_t MCIERR_DEVICE_NOT_READY = 276; // no drive open, or no sound output
inline constexpr uint32_t MCIERR_OUTOFRANGE = 282;       // a track the disc does not have
inline constexpr uint32_t MCIERR_GET_CD = 307;           // no such drive

inline constexpr uint32_t makeTmsf(int track, int minutes, int seconds, int frames)
{
    return uint32_t(track & 0xFF) | uint32_t(minutes & 0xFF) << 8 | uint32_t(seconds & 0xFF) << 16 |
           uint32_t(frames & 0xFF) << 24;
}
inline constexpr int tmsfTrack(uint32_t tmsf) { return int(tmsf & 0xFF); }

class CDAudio {
public:
    using Callback = int (*)(uint32_t from, uint32_t to, int argument);
    static constexpr int kNoDrive = 255;

    // Lists the drives. The music goes to `sink`; with `worker` false the player of an opened
    // drive does its work only when pumped (tests).
    CDAudio(std::unique_ptr<platform::audio::CdDrives> drives, platform::audio::PcmSink& sink, bool worker = true);
    // Shutdown.
    ~CDAudio();
    CDAudio(const CDAudio&) = delete;
    CDAudio& operator=(const CDAudio&) = delete;

    // Closes the drive.
    void Shutdown();

    // Opens drive n (0 the first listed). A negative n opens the first drive whose disc has
    // tracks and returns that drive's index; when there is none, the result of Open(0).
    uint32_t Open(int drive);
    // Stops and closes the drive.
    uint32_t Close();
    // Stops the play in progress.
    uint32_t Stop();
    // Plays from `from` up to `to`; a `to` track beyond the disc's last plays to the end of the
    // disc. 276 without a drive or sound output, 282 for a `from` track the disc does not have
    // or a range that holds nothing.
    uint32_t Play(uint32_t from, uint32_t to, Callback callback, int argument);
    // Plays from the start of track 1 to the start of the last track, looping with
    // cdLoopCallback when asked. (So the last track is not played.)
    uint32_t PlayAll(bool loop);
    // Pauses the play: its callback is held back until Resume. 0 and nothing done when paused
    // already, without a drive or without tracks.
    uint32_t Pause();
    // Ends the pause; when the paused play had a callback, plays on from where it paused to
    // the end of its range with that callback. Returns the last result.
    uint32_t Resume();
    // The callback of looping plays: always again.
    static int cdLoopCallback(uint32_t from, uint32_t to, int argument);

    // Acts on the plays that ended since the last call (see above).
    void ProcessNotices();

    int DriveCount() const { return int(m_Drives.size()); }
    const std::vector<std::string>& Drives() const { return m_Drives; }
    int CurrentDrive() const { return m_CurrentDrive; }
    bool IsOpen() const { return m_Device != nullptr; }
    int TrackCount() const { return m_TrackCount; }
    bool IsPaused() const { return m_Paused; }
    uint32_t LastError() const { return m_LastError; }
    uint32_t From() const { return m_From; }
    uint32_t To() const { return m_To; }
    Callback CurrentCallback() const { return m_Callback; }
    // The player of the open drive; null when none is open.
    platform::audio::CdPlayer* Player() { return m_Player.get(); }

private:
    uint32_t result(uint32_t code) { return m_LastError = code; }
    // The sector of a TMSF position on the open disc (its track must exist).
    int32_t sectorOf(uint32_t tmsf) const;
    // The end sector of a play up to `to`: the end of the disc for a track beyond its last.
    int32_t endOf(uint32_t to) const;
    // Starts a play of the sectors; the code of the result.
    uint32_t start(int32_t from, int32_t to);

    std::unique_ptr<platform::audio::CdDrives> m_System;
    platform::audio::PcmSink& m_Sink;
    bool m_Worker;
    bool m_Paused = false;
    uint32_t m_LastError = 0;
    std::vector<std::string> m_Drives;
    int m_CurrentDrive = kNoDrive;
    std::unique_ptr<platform::audio::CdDevice> m_Device;
    std::unique_ptr<platform::audio::CdPlayer> m_Player; // declared after the device it reads
    platform::audio::CdToc m_Toc;
    int m_TrackCount = 0;
    uint32_t m_PlayId = 0; // the player's number of the play the callback belongs to
    Callback m_Callback = nullptr;
    int m_CallbackArg = 0;
    uint32_t m_From = 0;
    uint32_t m_To = 0;
    Callback m_SavedCallback = nullptr;
};
