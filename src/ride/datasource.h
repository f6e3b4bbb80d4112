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

    // Spare slots: no kind overrides them and nothing calls them; each gives its neutral answer.
    virtual int spare1() { return 0; }
    virtual int spare2() { return 0; }
    virtual int spare6() { return 0; }
    virtual int spare7() { return 0; }
    virtual int spare10(int) { return -1; }
    virtual int spare14(int) { return -1; }
    virtual int spare15() { return m_Spare15; }
    virtual bool spare16() { return false; }
    virtual int spare18(int) { return -1; }
    virtual int spare20() { return -1; }
    virtual void spare21(int, int, int, int, int, int) {}
    virtual void spare22() {}
    virtual int spare29(int) { return 0; }
    virtual int spare30(int) { return 0; }
    virtual void spare33() {}
    virtual double spare34() { return 0.0; }
    virtual bool spare35() { return false; }
    virtual double spare36() { return 0.0; }
    virtual void spare39(int) {}
    virtual void spare40(int) {}
    virtual double spare41() { return 0.0; }
    virtual bool spare42() { return false; }
    virtual void spare45() {}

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
    int m_Spare15 = 0;                     // what spare15 answers
};
