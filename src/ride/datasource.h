#pragma once
// The data-source interface: how a rider object gets one rider's live values, from a real
// ergometer (RTD and its subclass dynavorRTD) or from a simulation. A data source offers the
// ride's operations as virtual slots; each kind overrides the ones it serves, and the base
// versions do nothing (or return the neutral value).

#include <cstdint>
#include <memory>

class AverageTimer;
class Bike;
class Decoder;
class Logger;
class _Course;

class dataSource {
public:
    // With a log (the serial sources and the replay source): the log is created and its first
    // line written. The first argument is unused and kept 0.
    dataSource(int zero, int kind, const char* logName, Bike* bike);
    // Without a log (the demo source).
    dataSource(int kind, _Course* course);
    virtual ~dataSource();
    dataSource(const dataSource&) = delete;
    dataSource& operator=(const dataSource&) = delete;

    virtual int appendCourse(const char* path);
    virtual bool isDevice();
    virtual void onKey(int virtualKey);
    virtual void setTimeout(uint32_t ms);
    virtual void start();
    virtual void stop();
    virtual int update(int arg);
    virtual int updateNow(int arg);
    virtual int readPackets();
    virtual int sendLoad(bool force);
    virtual void brakeStop(bool on);
    virtual void gradeUp();
    virtual void gradeDown();
    virtual void reset();
    virtual double getGrade();
    virtual _Course* getCourse();
    virtual void pause();
    virtual void resume();
    virtual void setConstant(float value);
    virtual void setErgoWatts(float watts);
    virtual float getErgoWatts();
    virtual float getTargetWatts();
    virtual void flush();
    virtual int saveRecording(int arg, bool ask);
    virtual void setMode(int mode);
    virtual void setCloseDelay(int ms);

    // The rider's live values that everybody reads; made and kept alive by the kind (absent in the
    // link without a ride model).
    Decoder* m_Decoder = nullptr;
    int m_Kind = 0;
    Bike* m_Bike = nullptr;       // not owned
    _Course* m_Course = nullptr;  // not owned; absent in this system
    bool m_Communicating = false; // the device delivers packets
    std::unique_ptr<Logger> m_Log;
    char m_LogName[32] = {};
    float m_RiderWeightLb = 0.0f;
    uint32_t m_StartTime = 0;
    std::unique_ptr<AverageTimer> m_Timer; // "dataSource"; reports when the source goes
};
