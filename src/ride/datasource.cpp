/*
 * Supplies what ride sources share: the constructors record the kind, the start time and a timer,
 * and the operations answer neutrally, so a derived kind needs to override only what it serves.
 */
#include "ride/datasource.h"

#include "foundation/fasttimer.h"
#include "foundation/logger.h"
#include "platform/sys/clock.h"

#include <cstdio>

dataSource::dataSource(int, int kind, const char* logName, Bike* bike)
    : m_Kind(kind), m_Bike(bike), m_Timer(std::make_unique<AverageTimer>("dataSource"))
{
    m_StartTime = platform::sys::nowMs();
    // A null name becomes an empty one and a long one is cut to 31 characters before the log is
    // made from it.
    std::snprintf(m_LogName, sizeof m_LogName, "%s", logName ? logName : "");
    m_Log = std::make_unique<Logger>(m_LogName);
    m_Log->write("dataSource: _DEBUG IS FALSE\n\n");
}

dataSource::dataSource(int kind, _Course* course)
    : m_Kind(kind), m_Course(course), m_Timer(std::make_unique<AverageTimer>("dataSource"))
{
    m_StartTime = platform::sys::nowMs();
}

// Defined here because the header only forward-declares the logger and timer types that the owning
// pointers delete.
dataSource::~dataSource() = default;

int dataSource::appendCourse(const char*) { return 0; }
bool dataSource::isDevice() { return false; }
void dataSource::onKey(int) {}
void dataSource::setTimeout(uint32_t) {}
void dataSource::start() {}
void dataSource::stop() {}
int dataSource::update(int) { return -1; }
int dataSource::updateNow(int) { return -1; }
int dataSource::readPackets() { return 0; }
int dataSource::sendLoad(bool) { return 0; }
void dataSource::brakeStop(bool) {}
void dataSource::gradeUp() {}
void dataSource::gradeDown() {}
void dataSource::reset() {}
double dataSource::getGrade() { return 0.0; }
// Null even when the constructor was given a course; a kind that offers one has to override this.
_Course* dataSource::getCourse() { return nullptr; }
void dataSource::pause() {}
void dataSource::resume() {}
void dataSource::setConstant(float) {}
void dataSource::setErgoWatts(float) {}
float dataSource::getErgoWatts() { return 0.0f; }
float dataSource::getTargetWatts() { return 0.0f; }
void dataSource::flush() {}
int dataSource::saveRecording(int, bool) { return 0; }
void dataSource::setMode(int) {}
void dataSource::setCloseDelay(int) {}
