/*
 * Plays ranges of a CD's tracks on one open drive and can repeat them through a callback. Open
 * reads the disc's track list and makes a player; Play turns TMSF words into sectors, and start
 * hands them over and keeps the play's number. ProcessNotices matches end notices against that
 * number and asks the callback whether to repeat. Pause is a stop with the callback put aside, and
 * Resume starts a new play for the rest of the range.
 */
#include "scene/cdaudio.h"

#include <algorithm>

namespace audio = platform::audio;

CDAudio::CDAudio(std::unique_ptr<audio::CdDrives> drives, audio::PcmSink& sink, bool worker)
    : m_System(std::move(drives)), m_Sink(sink), m_Worker(worker)
{
    if (m_System) {
        m_Drives = m_System->list();
    }
}

CDAudio::~CDAudio()
{
    Shutdown();
}

void CDAudio::Shutdown()
{
    Close();
}

uint32_t CDAudio::Open(int drive)
{
    if (m_Device && drive == m_CurrentDrive) {
        return 0;
    }
    if (drive < 0) {
        // A drive whose disc has no tracks is closed by the next Open. The value returned from the
        // loop is a drive index, not a result code.
        for (int i = 0; i < DriveCount(); ++i) {
            if (Open(i) == 0 && m_TrackCount > 0) {
                return uint32_t(i);
            }
        }
        return Open(0);
    }
    // Without a drive system the list is empty, so the call ends here before m_System is used.
    if (drive >= DriveCount()) {
        return result(MCIERR_GET_CD);
    }
    Close();
    m_Device = m_System->open(m_Drives[size_t(drive)]);
    if (!m_Device) {
        return result(MCIERR_HARDWARE);
    }
    m_CurrentDrive = drive;
    // A drive without a readable disc stays open with no tracks.
    m_TrackCount = m_Device->readToc(m_Toc) ? int(m_Toc.tracks.size()) : 0;
    m_Player = std::make_unique<audio::CdPlayer>(*m_Device, m_Sink, m_Worker);
    return result(0);
}

uint32_t CDAudio::Close()
{
    if (m_Device) {
        m_Paused = false;
        m_Player.reset(); // stops and joins before the device goes
        m_Device.reset();
        m_Toc = {};
    }
    m_CurrentDrive = kNoDrive;
    m_TrackCount = 0;
    return result(0);
}

uint32_t CDAudio::Stop()
{
    if (m_Device) {
        m_Paused = false;
        m_Player->stop();
    }
    return result(0);
}

// One frame is one sector: 1 minute, 2 seconds and 10 frames at 75 to the second lie 62 x 75 + 10
// = 4660 past the track's start, held at the lead-out. Play and endOf check the track number
// first, since it indexes the list.
int32_t CDAudio::sectorOf(uint32_t tmsf) const
{
    const audio::CdTrack& track = m_Toc.tracks[size_t(tmsfTrack(tmsf) - 1)];
    const int minutes = int(tmsf >> 8 & 0xFF), seconds = int(tmsf >> 16 & 0xFF), frames = int(tmsf >> 24 & 0xFF);
    const int32_t offset = (minutes * 60 + seconds) * audio::kSectorsPerSecond + frames;
    return std::min(track.start + offset, m_Toc.leadOut);
}

int32_t CDAudio::endOf(uint32_t to) const
{
    const int track = tmsfTrack(to);
    return track > m_TrackCount || track < 1 ? m_Toc.leadOut : sectorOf(to);
}

// Returns the code without storing it; the callers pass it to result. m_PlayId changes just when
// the player accepts the play.
uint32_t CDAudio::start(int32_t from, int32_t to)
{
    if (to <= from) {
        // Nothing to play: an answer now rather than a play that ends at once and, looping,
        // starts again at every notice.
        return MCIERR_OUTOFRANGE;
    }
    const uint32_t play = m_Player->play(from, to);
    if (play == 0) {
        return MCIERR_DEVICE_NOT_READY;
    }
    m_PlayId = play;
    return 0;
}

uint32_t CDAudio::Play(uint32_t from, uint32_t to, Callback callback, int argument)
{
    m_Paused = false;
    if (!m_Device) {
        return result(MCIERR_DEVICE_NOT_READY);
    }
    const int track = tmsfTrack(from);
    if (track > m_TrackCount || track < 1) {
        return result(MCIERR_OUTOFRANGE);
    }
    const uint32_t code = start(sectorOf(from), endOf(to));
    // A refused play leaves the earlier range and callback as they were.
    if (code == 0) {
        m_Callback = callback;
        m_CallbackArg = argument;
        m_From = from;
        m_To = to;
    }
    return result(code);
}

// On a disc with one track both ends fall on its start, so the answer is MCIERR_OUTOFRANGE.
uint32_t CDAudio::PlayAll(bool loop)
{
    return Play(makeTmsf(1, 0, 0, 0), makeTmsf(m_TrackCount, 0, 0, 0), loop ? &CDAudio::cdLoopCallback : nullptr, 0);
}

uint32_t CDAudio::Pause()
{
    if (m_Paused || !m_Device || m_TrackCount == 0) {
        return 0;
    }
    // The interrupted play must not come back through its callback.
    m_SavedCallback = m_Callback;
    m_Callback = nullptr;
    m_Player->stop();
    m_Paused = true;
    return result(0);
}

uint32_t CDAudio::Resume()
{
    if (!m_Paused) {
        return 0;
    }
    if (m_SavedCallback && m_Device) {
        // This is a new play with its own m_PlayId. m_From and m_To keep the full range, so a loop
        // that follows repeats all of it and not just the rest.
        const uint32_t code = start(m_Player->position(), endOf(m_To));
        if (code == 0) {
            m_Callback = m_SavedCallback;
        }
        result(code);
    }
    m_SavedCallback = nullptr;
    m_Paused = false;
    return m_LastError;
}

int CDAudio::cdLoopCallback(uint32_t, uint32_t, int)
{
    return 1;
}

void CDAudio::ProcessNotices()
{
    audio::CdPlayEnd end;
    // m_Player is tested at each turn because a callback may close the drive.
    while (m_Player && m_Player->takeNotice(end)) {
        // Only the end of the play the callback belongs to asks it; older plays' notices are late.
        if (end.notice != audio::CdNotice::Successful || end.play != m_PlayId || !m_Callback) {
            continue;
        }
        if (m_Callback(m_From, m_To, m_CallbackArg) == 1) {
            Play(m_From, m_To, m_Callback, m_CallbackArg);
        } else {
            m_Callback = nullptr;
        }
    }
}
