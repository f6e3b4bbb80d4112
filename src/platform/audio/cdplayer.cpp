/*
 * Streams a range of CD audio sectors into a sink through a small state machine guarded by one
 * mutex. play() sets the range and wakes the worker, whose loop calls pump() to read a chunk,
 * write it and advance m_next. Plays that are replaced, stopped, failed or heard out go through
 * finish(), which queues a notice for takeNotice().
 */
#include "platform/audio/cdplayer.h"

#include <algorithm>
#include <chrono>

namespace platform::audio {

CdPlayer::CdPlayer(CdDevice& device, PcmSink& sink, bool worker)
    : m_device(device), m_sink(sink), m_chunk(size_t(kChunkSectors) * kSectorBytes)
{
    if (worker) {
        m_worker = std::thread([this] { run(); });
    }
}

CdPlayer::~CdPlayer()
{
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
        // Clearing m_playing makes a pump() that is in the middle of a read drop its chunk, but
        // the join below still waits for that read to return.
        if (m_playing) {
            m_playing = false;
            m_sink.clear();
        }
    }
    m_wake.notify_all();
    if (m_worker.joinable()) {
        m_worker.join();
    }
}

uint32_t CdPlayer::play(int32_t from, int32_t to)
{
    if (to <= from || !m_sink.ready()) {
        return 0;
    }
    {
        std::lock_guard lock(m_mutex);
        // This must come before m_play changes, so that the notice carries the old play's number.
        if (m_playing) {
            finish(CdNotice::Superseded);
        }
        // When the counter wraps to 0 it is stepped again, because 0 means that nothing was
        // started.
        m_play = ++m_lastPlay == 0 ? ++m_lastPlay : m_lastPlay;
        m_sink.clear();
        m_next = from;
        m_end = to;
        m_position = from;
        m_playing = true;
    }
    m_wake.notify_all();
    return m_play;
}

void CdPlayer::stop()
{
    std::lock_guard lock(m_mutex);
    if (m_playing) {
        finish(CdNotice::Aborted);
    }
}

bool CdPlayer::playing() const
{
    std::lock_guard lock(m_mutex);
    return m_playing;
}

int32_t CdPlayer::position() const
{
    std::lock_guard lock(m_mutex);
    return m_playing ? heard() : m_position;
}

bool CdPlayer::takeNotice(CdPlayEnd& end)
{
    std::lock_guard lock(m_mutex);
    if (m_notices.empty()) {
        return false;
    }
    end = m_notices.front();
    m_notices.pop_front();
    return true;
}

int32_t CdPlayer::heard() const
{
    // Rounds a partly heard sector up, so it still counts as the current one: with m_next at 100
    // and two and a half sectors buffered, waiting is 3 and the result is 97.
    const size_t waiting = (m_sink.buffered() + kSectorBytes - 1) / kSectorBytes;
    return m_next - int32_t(std::min(waiting, size_t(m_next)));
}

void CdPlayer::finish(CdNotice notice)
{
    // Taken before the sink is cleared; afterwards nothing would be buffered and the position
    // would jump ahead to m_next.
    m_position = heard();
    m_playing = false;
    m_sink.clear();
    m_notices.push_back({m_play, notice});
}

void CdPlayer::pump()
{
    std::unique_lock lock(m_mutex);
    if (!m_playing) {
        return;
    }
    if (m_next >= m_end) {
        // Everything has been read, but the play lasts until the sink has drained.
        if (m_sink.buffered() == 0) {
            finish(CdNotice::Successful);
        }
        return;
    }
    if (m_sink.buffered() >= kAheadBytes) {
        return;
    }
    const uint32_t play = m_play;
    const int32_t sector = m_next;
    const int count = int(std::min<int32_t>(kChunkSectors, m_end - m_next));
    // The drive may take its time (spinning up): the caller is not held up meanwhile. Only this
    // thread reads, so the chunk is not shared.
    lock.unlock();
    const bool ok = m_device.readAudio(sector, count, m_chunk.data());
    lock.lock();
    if (!m_playing || m_play != play || m_next != sector) {
        return; // stopped or replaced while reading: the chunk belongs to nothing
    }
    if (!ok) {
        finish(CdNotice::Failure);
        return;
    }
    const size_t bytes = size_t(count) * kSectorBytes;
    size_t written = m_sink.write(m_chunk.data(), bytes);
    m_next += int32_t(written / kSectorBytes);
}

void CdPlayer::run()
{
    std::unique_lock lock(m_mutex);
    while (!m_quit) {
        if (m_playing) {
            lock.unlock();
            pump();
            lock.lock();
        }
        // A fifth of the buffered second: the sink never runs dry, and the end is noticed soon.
        m_wake.wait_for(lock, std::chrono::milliseconds(m_playing ? 20 : 1000));
    }
}

} // namespace platform::audio
