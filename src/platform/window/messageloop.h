#pragma once
// The program's message queue and loop. Messages come from three sources, in the order they
// arise: the window system (translated by the Window), the tick scheduler, and the program
// itself (post). The loop hands each message to a handler; a tick is handled with the
// scheduler's flag of its kind set, so ticks falling due meanwhile are deferred.
//
// Modal loops nest: a modal view runs pumpOnce until it is finished, and the ticks and the
// window's own messages keep reaching the program meanwhile; only input goes to the view.
//
// Quitting follows the classic rule: the quit request is seen only once no message is waiting
// before it, and a nested loop that sees it ends and leaves it for the loops outside it.
//
// GUI thread only, except requestKey, which may be called from a signal handler.

#include "platform/window/message.h"
#include "platform/window/tickscheduler.h"

#include <deque>
#include <functional>
#include <vector>

namespace platform::window {

class InputPlayback;
class Window;

class MessageLoop {
public:
    // Waits at most the given milliseconds for something to happen.
    using Waiter = std::function<void(uint32_t ms)>;

    // The window may be null (a loop of posted messages and ticks only). Without a waiter the
    // loop waits for window-system events with a timeout, on the real clock.
    MessageLoop(Window* window, TickScheduler& scheduler, Waiter waiter = nullptr);

    TickScheduler& scheduler() { return m_scheduler; }

    // Appends a message to the queue.
    void post(const Message& message);
    void postQuit(int code);
    bool quitRequested() const { return m_quit; }
    int quitCode() const { return m_quitCode; }

    // Brings waiting window-system events, due ticks and requested keys into the queue.
    void collect();
    // True when a message waits (after collecting); nothing is removed.
    bool messageWaiting();
    // Takes the next message; false when the queue is empty.
    bool next(Message& message);

    // Hands a message to the handler; ticks with the scheduler's flag of their kind set.
    void dispatch(MessageHandler& handler, const Message& message);

    // Collects and dispatches every message waiting now, input to `input` when given, the rest to
    // `handler`. True when the quit request is pending afterwards (it stays pending).
    bool pumpWaiting(MessageHandler& handler, MessageHandler* input = nullptr);
    // Waits until something is due (at most maxWaitMs), then pumpWaiting.
    bool pumpOnce(MessageHandler& handler, MessageHandler* input = nullptr, uint32_t maxWaitMs = 10);
    // Runs until the quit request; `filter`, when given, sees each message first and returns true
    // for one it has dealt with itself (the accelerator table). Returns the quit code.
    int run(MessageHandler& handler, std::function<bool(Message&)> filter = nullptr);

    // Asks for a key press (key down and key up with that virtual-key code) to be queued at the
    // next collect. Async-signal-safe.
    static void requestKey(int virtualKey);

    // Test input: from now on each collect queues the playback's events that are due by the
    // scheduler's timer count, with pixel positions worked out from the window's draw area. The
    // caller keeps the playback alive while it is set (null stops it).
    void setPlayback(InputPlayback* playback);
    ~MessageLoop();

private:
    friend void takeModalTestInput(std::vector<Message>& out);
    void takePlayback(std::vector<Message>& out);

    void wait(uint32_t ms);

    Window* m_window;
    TickScheduler& m_scheduler;
    Waiter m_waiter;
    InputPlayback* m_playback = nullptr;
    std::deque<Message> m_queue;
    std::vector<Tick> m_ticks;
    std::vector<uint32_t> m_tickCounts;
    bool m_quit = false;
    int m_quitCode = 0;
};

// Test hook: the signal (SIGUSR1, say) becomes a press of the key in every message loop.
// The e2e tests press Esc this way in a program that runs without a screen.
void installKeySignal(int signal, int virtualKey);

// The test input for a window of the program that runs modally on a loop of its own (a ViewWindow,
// the course viewer's): the key the signal asked for and the events of the playback that fell due,
// positions in 640x480 units. The program's own ticks falling due meanwhile are dropped: its frames
// wait while the modal window runs, as they do for the window system's input.
void takeModalTestInput(std::vector<Message>& out);

} // namespace platform::window
