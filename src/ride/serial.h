#pragma once
// The program's serial port. Opening configures the device (38400,N,8,1 for the ergometer) and
// starts two workers: a transmit thread that empties the transmit ring into the device and a
// receive thread that appends what arrives to the receive ring. The GUI thread only touches the
// rings (read, write, flush), so it never blocks on the line. Opening waits for the device to
// settle (100 ms after configuring, 1000 ms after the workers start); the program opens its
// trainers' ports on a worker (ride/portopener.h), so those waits never hold up a frame. Closing
// waits only until what was queued for the device has gone out (at most the close delay).
//
// Rings: 1024 bytes each, one producer and one consumer, indices atomic. A ring holds at most 1023
// bytes; a producer that finds it full drops the new bytes and counts them (the older bytes stay
// readable and in order), so a reader never sees a half-overwritten ring.
//
// Closing signals both workers and joins them before the device is closed, so nothing the
// workers touch is freed under them. A Logger handed to the port is written on the GUI thread
// only: the workers' lines are queued and written by the next call of the port on that thread.
//
// "COMn" names are mapped to devices as platform/serial/portnames.h says.

#include "platform/serial/device.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

class Logger;
namespace platform::sys {
class ConsoleKeys;
}

// The result of Serial::Open and the int the opening constructors throw.
enum SerialStatus {
    SERIAL_OK = 0,
    SERIAL_NOT_FOUND = 1,
    SERIAL_ACCESS_DENIED = 2,
    SERIAL_DCB_ERROR = 3,
    SERIAL_COMMSTATE_ERROR = 4,
    SERIAL_EVENT_ERROR_1 = 5,
    SERIAL_EVENT_ERROR_2 = 6,
    SERIAL_OPEN_ERROR = 7,
};

class Serial {
public:
    static constexpr int kRingSize = 1024;
    static constexpr int kRingMask = kRingSize - 1;
    static constexpr int kDefaultCloseDelay = 1000;

    // A closed port; Open opens it.
    Serial();
    // Each of these opens the port and throws the SerialStatus (as an int) when it is not SERIAL_OK.
    Serial(const char* port, const char* baud, const char* parity, int dataBits, int stopBits, bool showErrors,
           Logger* log);
    Serial(const char* port, const char* baud, bool showErrors, Logger* log); // N, 8, 1
    Serial(const char* port, const char* baud, Logger* log = nullptr);        // N, 8, 1, no boxes
    virtual ~Serial();
    Serial(const Serial&) = delete;
    Serial& operator=(const Serial&) = delete;

    SerialStatus Open(const char* port, const char* baud, const char* parity, int dataBits, int stopBits,
                      bool showErrors);
    // Waits until the bytes queued for the device have gone out (at most the close delay; not on
    // a hung-up line), stops both workers and closes the device; harmless when closed. code 0 is
    // the destructor's close.
    void close(int code);

    // Moves up to max bytes out of the receive ring; the count (0 when empty).
    int read(uint8_t* buffer, int max);
    // Appends the bytes to the transmit ring and wakes the transmitter; true when the port is
    // open. Bytes that do not fit are dropped and counted.
    bool write(const uint8_t* bytes, int count);
    // Discards everything queued in both directions: the driver's queues and both rings.
    void flush();
    void setCloseDelay(int ms) { m_CloseDelay = ms; }
    // While *cancel is true the waits of Open are cut short (the opener is being stopped). The
    // flag must outlive the Open call; null: no cancel.
    void setWaitCancel(const std::atomic<bool>* cancel) { m_WaitCancel = cancel; }
    // The other end hung up (an unplugged adapter, a simulator that ended): the line gives
    // nothing any more until the port is opened again. Readable from any thread.
    bool hungUp() const { return m_HungUp.load(std::memory_order_acquire); }
    int closeDelay() const { return m_CloseDelay; }

    bool isOpen() const { return m_IsOpen; }
    int portNumber() const { return m_PortNumber; }
    const std::string& portName() const { return m_PortName; }
    const std::string& devicePath() const { return m_DevicePath; }

    // Counters (readable from any thread). A byte is counted as sent before the transmit ring
    // shows it gone, and as received once the receive ring holds it.
    uint32_t bytesReceived() const { return m_BytesReceived.load(); }
    uint32_t bytesSent() const { return m_BytesSent.load(); }
    uint32_t txErrors() const { return m_TxErrors.load(); }
    uint32_t rxDropped() const { return m_RxDropped.load(); }
    uint32_t txDropped() const { return m_TxDropped; }
    int maxInQueue() const { return m_MaxInQueue.load(); }
    // Bytes received by every port of the process so far.
    static uint64_t totalBytesReceived() { return s_TotalReceived.load(); }
    int maxRxFill() const { return m_MaxRxFill.load(); }
    // Bytes waiting in the receive and the transmit ring.
    int rxQueued() const;
    int txQueued() const;
    // Whether the transmitter waits for bytes to send.
    bool txWaiting() const { return m_TxWaiting.load(); }
    // Whether both workers are running (false once close has joined them).
    bool workersRunning() const { return m_TxThread.joinable() || m_RxThread.joinable(); }

    // Further operations of the port.
    int outputQueueLength() const;               // bytes the driver still has to send
    void purgeTransmit();                        // discards what waits to be sent
    void flushDriver();                          // waits until the driver has sent everything
    void resumeAndPurge();                       // output resumed after flow control, then flush
    bool appendByte(uint8_t b);                  // queues a byte without waking the transmitter
    bool sendByteAndWait(uint8_t b, uint32_t timeoutMs = 2000); // until the transmit ring is empty
    bool sendText(const char* text);
    bool waitForText(const char* expected, uint32_t timeoutMs); // reads until the text has arrived
    void drainInput(uint32_t quietMs);           // reads and discards until the line was quiet
    // Console capture: writes the bytes received to the file (created anew) until Esc is typed
    // on the console or its input ends; what is still queued then is written too. The number of
    // bytes written, or -1 when the port is not open or the file cannot be written whole.
    long captureToFile(platform::sys::ConsoleKeys& keys, const char* path = "ht.txt");
    int lineErrorFlags();                        // kLine* bits seen since the last call
    bool frameError() { return (lineErrorFlags() & kLineFrame) != 0; }
    static const char* lineErrorText(int flags); // the text of the last flag set, "" for none

    enum : int {
        kLineBreak = 1 << 0,
        kLineFrame = 1 << 1,
        kLineOverrun = 1 << 2,
        kLineRxOverrun = 1 << 3,
        kLineParity = 1 << 4,
    };

private:
    void init();
    void txThread();
    void rxThread();
    void receive();
    void applyTxDiscard();
    bool appendBytes(const uint8_t* bytes, int count);
    SerialStatus openFailed(SerialStatus status, int error, bool showErrors, const char* logFormat);
    void logLine(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void workerLog(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void drainWorkerLog();
    // Sleeps ms unless the wait is cancelled meanwhile.
    void openWait(uint32_t ms);

    Logger* m_Log = nullptr;
    int m_PortNumber = 0;
    std::string m_PortName;
    std::string m_DevicePath;
    std::string m_Baud, m_Parity;
    int m_DataBits = 8, m_StopBits = 1;
    bool m_ShowErrors = false;

    platform::serial::Device m_Handle;
    platform::serial::Wakeup m_TxControl; // wakes the transmit thread
    platform::serial::Wakeup m_RxExit;    // tells the receive thread to end
    std::thread m_TxThread, m_RxThread;

    uint8_t m_TxRing[kRingSize] = {};
    uint8_t m_RxRing[kRingSize] = {};
    std::atomic<uint16_t> m_TxHead{0}, m_TxTail{0}, m_RxHead{0}, m_RxTail{0};
    std::atomic<int> m_TxDiscardTo{-1}; // a flush asks the transmitter to skip to this index

    std::atomic<bool> m_Running{false};
    std::atomic<bool> m_TxWaiting{false};
    std::atomic<bool> m_WritePending{false};
    std::atomic<bool> m_HungUp{false};
    const std::atomic<bool>* m_WaitCancel = nullptr;
    bool m_IsOpen = false;
    int m_CloseDelay = kDefaultCloseDelay;

    std::atomic<uint32_t> m_BytesReceived{0}, m_BytesSent{0}, m_TxErrors{0}, m_RxDropped{0};
    uint32_t m_TxDropped = 0;
    std::atomic<int> m_MaxInQueue{0}, m_MaxRxFill{0};
    platform::serial::Device::LineErrors m_LastLineErrors;

    static std::atomic<uint64_t> s_TotalReceived;

    std::mutex m_WorkerLogMutex;
    std::deque<std::string> m_WorkerLog;
};
