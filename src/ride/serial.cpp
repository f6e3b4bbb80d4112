/*
 * Moves bytes between a serial line and its callers through two rings, each served by a worker
 * thread. Callers append to the transmit ring and the transmitter passes the bytes to the device;
 * the receiver fills the other ring, which read empties. Once the threads run, a ring index is
 * moved from one side only, which is why no lock is needed: callers move m_TxHead and m_RxTail,
 * the workers m_TxTail and m_RxHead. Reading, appending and flushing must therefore not run on
 * several threads at once. The workers queue their log lines, and later calls write them out.
 */
#include "ride/serial.h"

#include "foundation/logger.h"
#include "foundation/textformat.h"
#include "platform/serial/portnames.h"
#include "platform/sys/clock.h"
#include "platform/sys/console.h"
#include "platform/sys/files.h"
#include "platform/sys/oserror.h"
#include "platform/ui/messagebox.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace ps = platform::serial;
namespace sys = platform::sys;

namespace {

// Read failures of the receive threads are reported once per process, when the budget runs out.
constexpr int SERIAL_RX_ERROR_BUDGET = 10;
std::atomic<int> g_rxErrorBudget{SERIAL_RX_ERROR_BUDGET};

// Transmit errors logged before the log is spared the rest.
constexpr uint32_t kTxErrorsLogged = 9;

// How long a worker rests after the line failed (a hang-up), so a dead line does not spin.
constexpr int kFailedLineRestMs = 100;

// The receive thread reads at most this much at a time.
constexpr int kReceiveChunk = 128;

// Lines beyond this are dropped until the queue is next drained, so a log nobody drains cannot
// grow without end.
constexpr size_t kWorkerLogLines = 256;

// The bytes between tail and head, also when head has wrapped. In a ring of 16, head 2 and tail 14
// give (2 - 14) & 15 = 4.
int ringCount(uint16_t head, uint16_t tail) { return (head - tail) & Serial::kRingMask; }

} // namespace

std::atomic<uint64_t> Serial::s_TotalReceived{0};

Serial::Serial() { init(); }

Serial::Serial(const char* port, const char* baud, const char* parity, int dataBits, int stopBits,
               bool showErrors, Logger* log)
{
    init();
    m_Log = log;
    logLine("\n%s\n", port ? port : "");
    logLine("   ok1\n");
    SerialStatus status = Open(port, baud, parity, dataBits, stopBits, showErrors);
    logLine("   ok2, status = %d\n", int(status));
    // No destructor runs for an object whose constructor throws, so this relies on openFailed
    // having closed everything. The failures of Open all come before the threads start.
    if (status != SERIAL_OK) throw int(status);
}

Serial::Serial(const char* port, const char* baud, bool showErrors, Logger* log)
{
    init();
    m_Log = log;
    SerialStatus status = Open(port, baud, "N", 8, 1, showErrors);
    if (status != SERIAL_OK) throw int(status);
}

Serial::Serial(const char* port, const char* baud, Logger* log)
{
    init();
    m_Log = log;
    SerialStatus status = Open(port, baud, "N", 8, 1, false);
    if (status != SERIAL_OK) throw int(status);
}

Serial::~Serial()
{
    logLine("   Com%d destructor 1\n", m_PortNumber);
    if (m_Log && m_Log->isOpen()) logLine("   Com%d destructor 2\n", m_PortNumber);
    // Waits for queued output up to the close delay and then joins both threads, so destruction
    // can block.
    close(0);
    logLine("   Com%d destructor 3\n", m_PortNumber);
}

// Resets indices that belong to the workers too, so it may run only while no worker does. Open
// calls it after closing a port that was open.
void Serial::init()
{
    m_TxHead = m_TxTail = m_RxHead = m_RxTail = 0;
    // -1 means no discard is asked for; 0 could not serve, being a valid ring position.
    m_TxDiscardTo = -1;
    m_BytesReceived = m_BytesSent = m_TxErrors = m_RxDropped = 0;
    m_TxDropped = 0;
    m_MaxInQueue = m_MaxRxFill = 0;
}

SerialStatus Serial::Open(const char* port, const char* baud, const char* parity, int dataBits, int stopBits,
                          bool showErrors)
{
    if (m_IsOpen) close(1);
    m_PortName = port ? port : "";
    m_PortNumber = m_PortName.size() > 3 ? std::atoi(m_PortName.c_str() + 3) : 0;
    m_DevicePath = ps::devicePathForPort(m_PortName);
    m_Baud = baud ? baud : "";
    m_Parity = parity ? parity : "";
    m_DataBits = dataBits;
    m_StopBits = stopBits;
    m_ShowErrors = showErrors;
    init();

    // Preset for a port name without a device path, where no open call is made to supply an error.
    int error = ENOENT;
    ps::OpenResult opened = m_DevicePath.empty() ? ps::OpenResult::NotFound : m_Handle.open(m_DevicePath, &error);
    if (opened != ps::OpenResult::Ok) {
        logLine("   CreateFile error %d\n", error);
        SerialStatus status = opened == ps::OpenResult::NotFound       ? SERIAL_NOT_FOUND
                              : opened == ps::OpenResult::AccessDenied ? SERIAL_ACCESS_DENIED
                                                                       : SERIAL_OPEN_ERROR;
        return openFailed(status, error, showErrors, nullptr);
    }

    ps::LineSettings settings{m_Baud, m_Parity, dataBits, stopBits};
    ps::OpenResult configured = m_Handle.configure(settings, &error);
    if (configured == ps::OpenResult::BadSettings)
        return openFailed(SERIAL_DCB_ERROR, error, showErrors, "   buildcommdcb error = %d\n");
    if (configured != ps::OpenResult::Ok)
        return openFailed(SERIAL_COMMSTATE_ERROR, error, showErrors, "   setcommstate error = %d\n");

    // Drops what the driver held from before the opening, so the first read does not return old
    // bytes.
    m_Handle.purge(true, true);
    m_IsOpen = true;
    m_HungUp = false;
    openWait(100);
    logLine("Open(): returning TRUE\n");
    // Set before the threads start, because txThread ends as soon as it finds this false.
    m_Running = true;

    // Both events must exist before the threads do, as each thread waits on one of them.
    if (!m_TxControl.create()) {
        logLine("error: couldn't create txControlEvent\n");
        return openFailed(SERIAL_EVENT_ERROR_1, errno, false, nullptr);
    }
    if (!m_RxExit.create()) {
        logLine("error: couldn't create rxExitlEvent\n");
        return openFailed(SERIAL_EVENT_ERROR_2, errno, false, nullptr);
    }

    m_TxThread = std::thread(&Serial::txThread, this);
    m_RxThread = std::thread(&Serial::rxThread, this);
    // Cancelling shortens this wait but does not undo the opening: the port stays open and the
    // result is still SERIAL_OK.
    openWait(1000);
    return SERIAL_OK;
}

void Serial::openWait(uint32_t ms)
{
    if (!m_WaitCancel) {
        sys::sleepMs(ms);
        return;
    }
    // Short slices let a cancel be noticed within about 10 ms. A wait of 25 ms sleeps 10, 10 and
    // 5.
    constexpr uint32_t kSlice = 10;
    for (uint32_t waited = 0; waited < ms && !m_WaitCancel->load(std::memory_order_acquire); waited += kSlice)
        sys::sleepMs(std::min(kSlice, ms - waited));
}

// Every failure of Open leaves nothing open: the device is closed again, wherever it failed.
SerialStatus Serial::openFailed(SerialStatus status, int error, bool showErrors, const char* logFormat)
{
    m_Running = false;
    m_IsOpen = false;
    // The error was passed in by value, so these calls may change errno without spoiling the
    // message below.
    m_Handle.close();
    m_TxControl.close();
    m_RxExit.close();
    if (showErrors) {
        std::string text = sys::errorText(error);
        if (text.empty()) text = "Unknown error.";
        platform::ui::messageBox(text, "Serial Port Error", platform::ui::Buttons::Ok, platform::ui::Icon::Warning);
    }
    if (logFormat) logLine(logFormat, error);
    return status;
}

// The code only chooses the log text. On a port already closed this logs and does nothing more.
void Serial::close(int code)
{
    logLine("   starting close()\n");
    if (code != 0)
        logLine("%ld: closing serial port, code = %d\n", long(sys::nowMs()), code);
    else
        logLine("\nserial port destructor closing serial port\n");
    logLine("serial port max in = %d\n", m_MaxInQueue.load());

    if (m_IsOpen) {
        // The last brake command queued must reach the ergometer before the line goes: wait for
        // the transmit ring and the driver's output queue to empty, as long as the close delay
        // at most. A hung-up line takes nothing more.
        const uint32_t start = sys::nowMs();
        // A negative delay counts as 0, which means no waiting. The unsigned difference in the
        // loop stays right when the millisecond clock wraps.
        const uint32_t limit = uint32_t(std::max(m_CloseDelay, 0));
        while (!hungUp() && (txQueued() != 0 || m_Handle.outputQueued() != 0) &&
               uint32_t(sys::nowMs() - start) < limit)
            sys::sleepMs(1);
        // Cleared before the signal: a transmitter woken while this was still true would go back
        // to waiting without a time limit, and the join would hang.
        m_Running = false;
        m_TxControl.signal();
        m_RxExit.signal();
        if (m_TxThread.joinable()) m_TxThread.join();
        if (m_RxThread.joinable()) m_RxThread.join();
        // After the joins, so the last lines of the threads reach the log as well.
        drainWorkerLog();
        m_TxControl.close();
        m_RxExit.close();
        logLine("   closing handle()\n");
        // The device goes last because both threads use it until they are joined.
        m_Handle.close();
    }
    m_IsOpen = false;
    logLine("   finished close()\n");
}

// Never blocks; returns 0 when nothing has come in. Room in the ring is given back only after the
// copy, so the receiver cannot overwrite bytes still being read.
int Serial::read(uint8_t* buffer, int max)
{
    drainWorkerLog();
    uint16_t tail = m_RxTail.load(std::memory_order_relaxed);
    uint16_t head = m_RxHead.load(std::memory_order_acquire);
    int n = std::min(ringCount(head, tail), std::max(max, 0));
    for (int i = 0; i < n; ++i) buffer[i] = m_RxRing[(tail + i) & kRingMask];
    m_RxTail.store(uint16_t((tail + n) & kRingMask), std::memory_order_release);
    return n;
}

// True means the port is open, not that all the bytes fitted; the excess is counted in
// m_TxDropped.
bool Serial::write(const uint8_t* bytes, int count)
{
    if (!appendBytes(bytes, count)) return false;
    m_TxControl.signal();
    return true;
}

// Queues without waking the transmitter. If it is asleep, the bytes stay in the ring until write
// or another call signals it.
bool Serial::appendBytes(const uint8_t* bytes, int count)
{
    drainWorkerLog();
    if (!m_IsOpen) return false;
    uint16_t head = m_TxHead.load(std::memory_order_relaxed);
    uint16_t tail = m_TxTail.load(std::memory_order_acquire);
    // One slot stays empty, since a full ring would otherwise look the same as an empty one: a
    // ring of 16 holds 15 bytes.
    int room = kRingMask - ringCount(head, tail);
    int n = std::min(std::max(count, 0), room);
    for (int i = 0; i < n; ++i) m_TxRing[(head + i) & kRingMask] = bytes[i];
    // Published after the copy, so the transmitter never sees a head that covers bytes not yet
    // written.
    m_TxHead.store(uint16_t((head + n) & kRingMask), std::memory_order_release);
    m_TxDropped += uint32_t(std::max(count, 0) - n);
    return true;
}

bool Serial::appendByte(uint8_t b) { return appendBytes(&b, 1); }

void Serial::flush()
{
    drainWorkerLog();
    if (!m_IsOpen) return;
    m_Handle.purge(true, true);
    // The receive ring is ours to consume: skip what is there. The transmit ring's tail belongs to
    // the transmitter, which skips to the head as it was now when it next looks.
    m_RxTail.store(m_RxHead.load(std::memory_order_acquire), std::memory_order_release);
    m_TxDiscardTo.store(m_TxHead.load(std::memory_order_relaxed), std::memory_order_release);
    m_TxControl.signal();
}

// Drops unsent output only; received bytes stay readable, unlike after flush.
void Serial::purgeTransmit()
{
    if (!m_IsOpen) return;
    m_Handle.purge(true, false);
    m_TxDiscardTo.store(m_TxHead.load(std::memory_order_relaxed), std::memory_order_release);
    m_TxControl.signal();
}

int Serial::rxQueued() const
{
    return ringCount(m_RxHead.load(std::memory_order_acquire), m_RxTail.load(std::memory_order_acquire));
}

// Counts bytes not yet handed to the driver. The driver may still hold more, which
// outputQueueLength tells.
int Serial::txQueued() const
{
    return ringCount(m_TxHead.load(std::memory_order_acquire), m_TxTail.load(std::memory_order_acquire));
}

// Runs on the transmitter, the owner of the tail. In a ring of 16 with tail 3, mark 8 and head 10,
// 5 <= 7 moves the tail to 8 and the two later bytes are still sent. With the tail already at 9
// the distance to the mark is 15, more than the 1 byte left, so nothing moves.
void Serial::applyTxDiscard()
{
    // Takes the mark and clears it in one step, so a flush arriving at the same moment is not
    // lost.
    int mark = m_TxDiscardTo.exchange(-1, std::memory_order_acq_rel);
    if (mark < 0) return;
    uint16_t tail = m_TxTail.load(std::memory_order_relaxed);
    uint16_t head = m_TxHead.load(std::memory_order_acquire);
    // The mark was a head when the flush happened; skip to it unless we already sent past it.
    if (ringCount(uint16_t(mark), tail) <= ringCount(head, tail))
        m_TxTail.store(uint16_t(mark), std::memory_order_release);
}

void Serial::txThread()
{
    while (m_Running.load(std::memory_order_acquire)) {
        applyTxDiscard();
        uint16_t tail = m_TxTail.load(std::memory_order_relaxed);
        uint16_t head = m_TxHead.load(std::memory_order_acquire);
        if (head == tail) {
            m_TxWaiting = true;
            // The wake-up stays set until cleared, so a write between the check and the wait
            // is not missed; clearing before the next check keeps it from spinning.
            ps::waitFor(m_TxControl, -1);
            m_TxControl.clear();
            m_TxWaiting = false;
            continue;
        }
        // The bytes up to the head or the ring's end, whichever comes first.
        int run = head > tail ? head - tail : kRingSize - tail;
        // A wrapped run takes two passes: with tail 14 and head 2 in a ring of 16, first 2 bytes,
        // then the 2 at the start. The device may take fewer, and the tail moves only by what it
        // took.
        ssize_t n = m_Handle.write(&m_TxRing[tail], size_t(run));
        if (n > 0) {
            // Counted before the tail moves: whoever sees the ring empty also sees the count.
            m_BytesSent += uint32_t(n);
            m_TxTail.store(uint16_t((tail + n) & kRingMask), std::memory_order_release);
            continue;
        }
        if (n == 0) {
            // The line is full: wait until it takes bytes again or somebody wakes us.
            m_WritePending = true;
            // Waking matters here too: a flush may have made the blocked bytes obsolete, or close
            // may want the thread to end.
            if (ps::waitFor(m_Handle, true, m_TxControl, -1) == ps::WaitResult::Woken) m_TxControl.clear();
            m_WritePending = false;
            continue;
        }
        // The first nine errors are logged in full, the tenth announces the silence, and later
        // ones are only counted.
        uint32_t errors = ++m_TxErrors;
        if (errors <= kTxErrorsLogged)
            workerLog("tx WriteFile error %ld\n", long(errno));
        else if (errors == kTxErrorsLogged + 1)
            workerLog("turned off further WriteFile error logs\n");
        // The bytes stay queued and are tried again after a rest.
        if (ps::waitFor(m_TxControl, kFailedLineRestMs) == ps::WaitResult::Woken) m_TxControl.clear();
    }
}

// Ends only when m_RxExit is signalled; it does not look at m_Running. The signal is not cleared
// here, so it is still seen if it comes during a rest or inside receive.
void Serial::rxThread()
{
    workerLog("\nstarting receiver thread\n");
    for (;;) {
        ps::WaitResult r = ps::waitFor(m_Handle, false, m_RxExit, -1);
        if (r == ps::WaitResult::Woken) {
            workerLog("rxthread awakened by rxThreadExitEvent\n");
            return;
        }
        if (r == ps::WaitResult::Ready) {
            receive();
            continue;
        }
        if (r == ps::WaitResult::Error) workerLog("error: WAIT_FAILED (error: %ld)\n", long(errno));
        // The exchange lets only the first to notice a hang-up log it. close reads the same flag
        // and stops waiting for output.
        if (r == ps::WaitResult::Hangup && !m_HungUp.exchange(true, std::memory_order_acq_rel))
            workerLog("line hung up\n");
        // A hung-up or failed line: rest, unless told to end meanwhile.
        if (ps::waitFor(m_RxExit, kFailedLineRestMs) == ps::WaitResult::Woken) {
            workerLog("rxthread awakened by rxThreadExitEvent\n");
            return;
        }
    }
}

void Serial::receive()
{
    int queued = m_Handle.inputQueued();
    int maxIn = m_MaxInQueue.load(std::memory_order_relaxed);
    // Largest backlog seen in the driver, taken before the read shrinks it; close logs it.
    if (queued > maxIn) m_MaxInQueue.store(queued, std::memory_order_relaxed);

    uint8_t chunk[kReceiveChunk];
    ssize_t n = m_Handle.read(chunk, sizeof chunk);
    if (n < 0) {
        // Saved at once, before a later call can change errno.
        int error = errno;
        if (error == EIO) m_HungUp.store(true, std::memory_order_release); // the other end is gone
        // fetch_sub returns the value before the subtraction, so just the tenth failure finds 1
        // and logs. The budget is shared by all ports.
        if (g_rxErrorBudget.fetch_sub(1) == 1)
            workerLog("serial Receive() error = %lu, turned off further error printing\n", (unsigned long)error);
        // After a hang-up the line stays readable with nothing to read; rest instead of spinning.
        ps::waitFor(m_RxExit, kFailedLineRestMs);
        return;
    }
    uint16_t head = m_RxHead.load(std::memory_order_relaxed);
    uint16_t tail = m_RxTail.load(std::memory_order_acquire);
    int room = kRingMask - ringCount(head, tail);
    // When the ring is full the newest bytes are lost and the older ones kept. The loss is counted
    // in m_RxDropped, while the received totals count only bytes stored.
    int take = std::min(int(n), room);
    for (int i = 0; i < take; ++i) m_RxRing[(head + i) & kRingMask] = chunk[i];
    m_RxHead.store(uint16_t((head + take) & kRingMask), std::memory_order_release);
    m_BytesReceived += uint32_t(take);
    s_TotalReceived += uint64_t(take);
    if (take < n) m_RxDropped += uint32_t(n - take);
    int fill = ringCount(uint16_t(head + take), tail);
    if (fill > m_MaxRxFill.load(std::memory_order_relaxed)) m_MaxRxFill.store(fill, std::memory_order_relaxed);
}

// Writes straight to the log, so it is for the calling side; the worker threads use workerLog. The
// finished text is passed through "%s" so that a percent sign in it is not taken as a format.
void Serial::logLine(const char* format, ...)
{
    if (!m_Log) return;
    va_list args;
    va_start(args, format);
    std::string text = vformatString(format, args, Logger::kWriteBuffer - 1);
    va_end(args);
    m_Log->write("%s", text.c_str());
}

void Serial::workerLog(const char* format, ...)
{
    if (!m_Log) return;
    va_list args;
    va_start(args, format);
    std::string text = vformatString(format, args, Logger::kWriteBuffer - 1);
    va_end(args);
    std::lock_guard<std::mutex> lock(m_WorkerLogMutex);
    if (m_WorkerLog.size() < kWorkerLogLines) m_WorkerLog.push_back(std::move(text));
}

void Serial::drainWorkerLog()
{
    if (!m_Log) return;
    std::deque<std::string> lines;
    {
        std::lock_guard<std::mutex> lock(m_WorkerLogMutex);
        // Swapping keeps the lock short: the slow writing happens after it is released, and the
        // workers are not held up.
        lines.swap(m_WorkerLog);
    }
    for (const std::string& line : lines) m_Log->write("%s", line.c_str());
}

// Further operations.

int Serial::outputQueueLength() const { return m_IsOpen ? m_Handle.outputQueued() : 0; }

void Serial::flushDriver()
{
    if (m_IsOpen) m_Handle.drain();
}

void Serial::resumeAndPurge()
{
    if (!m_IsOpen) return;
    m_Handle.resumeOutput();
    flush();
}

// Success means the transmit ring is empty, including bytes queued earlier; the driver may not
// have sent them yet.
bool Serial::sendByteAndWait(uint8_t b, uint32_t timeoutMs)
{
    if (!write(&b, 1)) return false;
    uint32_t start = sys::nowMs();
    while (txQueued() != 0) {
        if (uint32_t(sys::nowMs() - start) >= timeoutMs) {
            logLine("txi error = %ld\n", long(txQueued()));
            return false;
        }
        sys::sleepMs(1);
    }
    return true;
}

bool Serial::sendText(const char* text)
{
    // The terminating NUL is not sent. The text must not be null.
    return write(reinterpret_cast<const uint8_t*>(text), int(std::strlen(text)));
}

// Consumes what it reads, including bytes that arrive in the same read after the match. The ring
// is looked at before the time, so a timeout of 0 still checks once.
bool Serial::waitForText(const char* expected, uint32_t timeoutMs)
{
    std::string seen;
    size_t want = std::strlen(expected);
    uint32_t start = sys::nowMs();
    for (;;) {
        uint8_t buffer[kRingSize];
        int n = read(buffer, kRingSize);
        seen.append(reinterpret_cast<const char*>(buffer), size_t(n));
        if (seen.find(expected) != std::string::npos) return true;
        // Keeps just enough of the tail to find a text split between reads: "REA" followed by "DY"
        // still matches "READY".
        if (seen.size() > want) seen.erase(0, seen.size() - want);
        if (uint32_t(sys::nowMs() - start) >= timeoutMs) return false;
        if (n == 0) sys::sleepMs(1);
    }
}

// Records until Esc is pressed or the key input ends. Returns the byte count, or -1 when the port
// is closed, the file cannot be opened or a write fails.
long Serial::captureToFile(platform::sys::ConsoleKeys& keys, const char* path)
{
    if (!m_IsOpen) return -1;
    FILE* out = std::fopen(sys::resolvePath(path).c_str(), "wb");
    if (!out) return -1;
    long written = 0;
    bool ok = true;
    // Writes what the ring holds; whether there was anything.
    auto drain = [&] {
        uint8_t buffer[kRingSize];
        int n = read(buffer, kRingSize);
        if (n > 0) {
            // After one short write no more is written, but the ring is still emptied.
            ok = ok && std::fwrite(buffer, 1, size_t(n), out) == size_t(n);
            written += n;
        }
        return n > 0;
    };
    constexpr int kEsc = 27;
    for (;;) {
        bool busy = drain();
        // While bytes arrive only look at the keys; on a quiet line wait a little for one.
        if (keys.next(busy ? 0 : 10) == kEsc || keys.ended()) break;
    }
    // Picks up what arrived before the key was noticed. On a line that keeps sending, this lasts
    // until a read finds the ring empty.
    while (drain()) {
    }
    // fclose stands first so that the file is closed even when an earlier write failed.
    ok = std::fclose(out) == 0 && ok;
    return ok ? written : -1;
}

// Each byte restarts the quiet time, so a line that keeps sending holds the caller here. A quiet
// time of 0 returns without reading.
void Serial::drainInput(uint32_t quietMs)
{
    uint32_t lastByte = sys::nowMs();
    while (uint32_t(sys::nowMs() - lastByte) < quietMs) {
        uint8_t buffer[kRingSize];
        if (read(buffer, kRingSize) > 0)
            lastByte = sys::nowMs();
        else
            sys::sleepMs(1);
    }
}

int Serial::lineErrorFlags()
{
    ps::Device::LineErrors now;
    if (!m_IsOpen || !m_Handle.lineErrors(now)) return 0;
    int flags = 0;
    // The device gives running counts, so a difference from the last call means new errors. Frame
    // errors going from 3 to 5 set the flag once and do not tell how many.
    if (now.breaks != m_LastLineErrors.breaks) flags |= kLineBreak;
    if (now.frame != m_LastLineErrors.frame) flags |= kLineFrame;
    if (now.overrun != m_LastLineErrors.overrun) flags |= kLineOverrun;
    if (now.bufferOverrun != m_LastLineErrors.bufferOverrun) flags |= kLineRxOverrun;
    if (now.parity != m_LastLineErrors.parity) flags |= kLineParity;
    m_LastLineErrors = now;
    return flags;
}

const char* Serial::lineErrorText(int flags)
{
    // One text for all flags, with later tests overriding earlier ones: frame and parity together
    // give "RX Parity Error". No known flag gives an empty string.
    const char* text = "";
    if (flags & kLineBreak) text = "Break";
    if (flags & kLineFrame) text = "Frame Error";
    if (flags & kLineOverrun) text = "Data Overrun";
    if (flags & kLineRxOverrun) text = "RX Overrun";
    if (flags & kLineParity) text = "RX Parity Error";
    return text;
}
