/*
 * Gathers window events, requested keys, test playback and scheduler ticks into one queue and
 * hands them out one at a time. collect fills m_queue, next empties it from the front, and run,
 * pumpWaiting and pumpOnce drive the two, with dispatch marking a tick as being handled. Quitting
 * is a flag beside the queue, not a message in it. Two globals reach across loops: the key slot
 * that requestKey fills, and the loop whose playback takeModalTestInput reads.
 */
#include "platform/window/messageloop.h"

#include "platform/window/playback.h"
#include "platform/window/window.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <optional>

namespace platform::window {
namespace {

// A single slot where 0 means no request: a second key asked for before the first is taken
// replaces it.
std::atomic<int> g_requestedKey{0};
int g_signalKey = 0;
// The loop that plays the test input (GUI thread only).
MessageLoop* g_playingLoop = nullptr;

void onKeySignal(int)
{
    MessageLoop::requestKey(g_signalKey);
}

} // namespace

void installKeySignal(int signal, int virtualKey)
{
    // Set before the handler is installed, so a signal arriving at once finds the key.
    g_signalKey = virtualKey;
    struct sigaction action = {};
    action.sa_handler = onKeySignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(signal, &action, nullptr);
}

void MessageLoop::requestKey(int virtualKey)
{
    g_requestedKey.store(virtualKey, std::memory_order_release);
}

MessageLoop::MessageLoop(Window* window, TickScheduler& scheduler, Waiter waiter)
    : m_window(window), m_scheduler(scheduler), m_waiter(std::move(waiter))
{
}

MessageLoop::~MessageLoop()
{
    // The global must not outlive the loop it points to; another loop that has taken over playing
    // is left alone.
    if (g_playingLoop == this) {
        g_playingLoop = nullptr;
    }
}

void MessageLoop::setPlayback(InputPlayback* playback)
{
    m_playback = playback;
    if (playback) {
        g_playingLoop = this;
    } else if (g_playingLoop == this) {
        g_playingLoop = nullptr;
    }
}

void MessageLoop::takePlayback(std::vector<Message>& out)
{
    if (!m_playback) {
        return;
    }
    // Advancing comes before the timer count is read; the ticks it yields land in a local vector
    // and are discarded.
    std::vector<Tick> dropped;
    m_scheduler.advance(dropped);
    m_playback->due(m_scheduler.timerCount(), out);
}

void takeModalTestInput(std::vector<Message>& out)
{
    if (int key = g_requestedKey.exchange(0, std::memory_order_acq_rel)) {
        out.push_back(Message::keyDown(key));
        Message up = Message::of(MessageType::KeyUp);
        up.key = key;
        out.push_back(up);
    }
    if (g_playingLoop) {
        g_playingLoop->takePlayback(out);
    }
}

void MessageLoop::post(const Message& message)
{
    m_queue.push_back(message);
}

void MessageLoop::postQuit(int code)
{
    m_quit = true;
    m_quitCode = code;
}

void MessageLoop::collect()
{
    if (m_window) {
        SDL_Event event;
        std::vector<Message> translated;
        while (SDL_PollEvent(&event)) {
            m_window->translate(event, translated);
        }
        m_queue.insert(m_queue.end(), translated.begin(), translated.end());
    }
    // The exchange takes the key and clears the slot in one step, so a request is delivered once,
    // and one arriving just after stays for the next collect.
    if (int key = g_requestedKey.exchange(0, std::memory_order_acq_rel)) {
        m_queue.push_back(Message::keyDown(key));
        Message up = Message::of(MessageType::KeyUp);
        up.key = key;
        m_queue.push_back(up);
    }
    m_ticks.clear();
    m_tickCounts.clear();
    m_scheduler.advance(m_ticks, &m_tickCounts);
    // The playback's input goes before the ticks that fall due with it, as input would.
    if (m_playback) {
        std::vector<Message> played;
        m_playback->due(m_scheduler.timerCount(), played);
        for (Message& m : played) {
            if (m_window) {
                m_window->fromUnits(m.x, m.y, m.pixelX, m.pixelY);
            }
            m_queue.push_back(std::move(m));
        }
    }
    for (size_t i = 0; i < m_ticks.size(); ++i) {
        Message tick = Message::of(m_ticks[i] == Tick::Frame ? MessageType::FrameTick : MessageType::RenderTick);
        tick.tickCount = m_tickCounts[i];
        m_queue.push_back(std::move(tick));
    }
}

bool MessageLoop::messageWaiting()
{
    collect();
    return !m_queue.empty();
}

bool MessageLoop::next(Message& message)
{
    if (m_queue.empty()) {
        return false;
    }
    message = std::move(m_queue.front());
    m_queue.pop_front();
    return true;
}

void MessageLoop::dispatch(MessageHandler& handler, const Message& message)
{
    std::optional<Tick> tick;
    if (message.type == MessageType::FrameTick) {
        tick = Tick::Frame;
    } else if (message.type == MessageType::RenderTick) {
        tick = Tick::Render;
    }
    if (!tick) {
        handler.handleMessage(message);
        return;
    }
    // A nested loop inside the handler sees the flag and defers ticks of this kind.
    bool outer = m_scheduler.handling(*tick);
    m_scheduler.setHandling(*tick, true);
    handler.handleMessage(message);
    // Back to the earlier value, not to false: after a nested tick of the same kind the outer one
    // is still being handled.
    m_scheduler.setHandling(*tick, outer);
}

bool MessageLoop::pumpWaiting(MessageHandler& handler, MessageHandler* input)
{
    collect();
    // Only what waits now: messages the handlers post are for the next round.
    size_t count = m_queue.size();
    Message message;
    // A handler may run a nested loop that empties the queue, so next can fail before count is
    // reached.
    for (size_t i = 0; i < count && next(message); ++i) {
        if (input && isInput(message.type)) {
            input->handleMessage(message);
        } else {
            dispatch(handler, message);
        }
    }
    return m_quit;
}

bool MessageLoop::pumpOnce(MessageHandler& handler, MessageHandler* input, uint32_t maxWaitMs)
{
    collect();
    if (m_queue.empty() && !m_quit) {
        // With maxWaitMs 10, a tick 25 ms off waits 10, one 4 ms off waits 4, and one 0 ms off
        // waits 1.
        wait(std::min(maxWaitMs, std::max<uint32_t>(m_scheduler.msUntilNextTick(), 1)));
    }
    return pumpWaiting(handler, input);
}

int MessageLoop::run(MessageHandler& handler, std::function<bool(Message&)> filter)
{
    for (;;) {
        collect();
        Message message;
        if (next(message)) {
            if (!filter || !filter(message)) {
                dispatch(handler, message);
            }
            continue;
        }
        // Reached only with an empty queue, so messages queued before or after postQuit are still
        // handled first.
        if (m_quit) {
            return m_quitCode;
        }
        wait(std::max<uint32_t>(m_scheduler.msUntilNextTick(), 1));
    }
}

void MessageLoop::wait(uint32_t ms)
{
    if (m_waiter) {
        m_waiter(ms);
    } else if (m_window) {
        // A null event leaves what arrives in SDL's queue for the next collect to poll.
        SDL_WaitEventTimeout(nullptr, static_cast<int>(ms));
    } else {
        SDL_Delay(ms);
    }
}

} // namespace platform::window
