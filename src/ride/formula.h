#pragma once
// Training load of a ride from its power samples: the 30-second rolling average, normalized power,
// intensity factor and training stress score, relative to the rider's threshold power (FTP).

#include "foundation/fasttimer.h"

#include <cstdint>
#include <deque>
#include <memory>

class Formula {
public:
    explicit Formula(float ftp);
    virtual ~Formula();
    Formula(const Formula&) = delete;
    Formula& operator=(const Formula&) = delete;

    void Reset();
    // One sample at race time t (ms) with the rider's power in watts.
    void Add(uint32_t raceTimeMs, float watts);

    float GetNp() const { return m_Np; }
    float GetIf() const { return m_If; }
    float GetTss() const { return m_Tss; }
    float GetAverage30() const { return m_Average30; }
    void SetFtp(float ftp) { m_Ftp = ftp; }
    float GetFtp() const { return m_Ftp; }

private:
    struct Sample {
        uint32_t timeMs;
        float watts;
    };
    static constexpr uint32_t kWindowMs = 30000;

    double m_SumFourth = 0;
    uint32_t m_AverageCount = 0;
    float m_MeanFourth = 0;
    std::unique_ptr<AverageTimer> m_Timer;
    float m_Np = 0;
    float m_If = 0;
    float m_Tss = 0;
    std::deque<Sample> m_Samples;
    double m_WindowSum = 0;
    float m_Average30 = 0;
    float m_Ftp = 0;
};
