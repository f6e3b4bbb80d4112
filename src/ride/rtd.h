#pragma once
// The base of the serial data sources: opens the COM port and owns it with the receive buffer
// the link's framer reads into, and resets the port for a new ride.

#include "ride/datasource.h"
#include "ride/serial.h"

#include <cstdint>
#include <memory>

class User;

class RTD : public dataSource {
public:
    static constexpr int kRxBufferSize = 1024;

    // Opens the port (38400,N,8,1 with the given baud). A port that does not open leaves the
    // source without one: kind 7 (the ergometer link) says nothing here, as the link reports it
    // itself; other kinds log the status and, with fatalOnError, show a box and raise the fatal
    // error. With openNow false the port is left closed for the caller to open (the ergometer
    // link opens it on a worker and adopts it).
    RTD(const char* port, const char* baud, bool showErrors, User* user, _Course* course, int kind,
        const char* saveName, const char* logName, int riderId, Bike* bike, bool fatalOnError, bool openNow = true);
    ~RTD() override;

    bool isDevice() override { return true; }
    void reset() override;
    _Course* getCourse() override { return m_Course; }
    void setCloseDelay(int ms) override;
    // The serial sources' own spare slot; nothing calls it.
    virtual int spare50(int) { return 0; }

    // The open port, or null.
    Serial* serial() const { return m_Serial.get(); }

protected:
    // Deletes the receive buffer and the port (closing it and stopping its threads).
    void releasePort();

    std::unique_ptr<Serial> m_Serial;
    std::unique_ptr<uint8_t[]> m_RxBuffer;
    int m_RxBufferSize = 0;
    uint32_t m_LastPacketTime = 0;
    uint32_t m_LastSendTime = 0;
    int m_PortNumber = 0;
    User* m_User = nullptr; // not owned
    int m_RiderId = 0;
    bool m_FatalOnError = false;
};
