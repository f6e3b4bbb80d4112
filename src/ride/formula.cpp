/*
 * Keeps a trailing 30-second average of power and a running mean of its fourth power. The fourth
 * root of that mean is the normalized power, from which intensity and stress follow. Samples must
 * arrive in time order.
 */
#include "ride/formula.h"

#include <cmath>

Formula::Formula(float ftp) : m_Timer(std::make_unique<AverageTimer>("Default")), m_Ftp(ftp)
{
    Reset();
}

Formula::~Formula() = default;

void Formula::Reset()
{
    m_Samples.clear();
    m_SumFourth = 0;
    m_AverageCount = 0;
    m_MeanFourth = 0;
    m_Np = m_If = m_Tss = 0;
    m_WindowSum = 0;
    m_Average30 = 0;
}

void Formula::Add(uint32_t t, float watts)
{
    m_Samples.push_back({t, watts});
    m_WindowSum += watts;
    if (t < kWindowMs)
        return; // the first 30 s only fill the window

    // The newest sample always stays (its own age is 0), so the window is never empty.
    while (t - m_Samples.front().timeMs >= kWindowMs) {
        // A sample exactly 30000 ms old leaves too: at t = 30000 the one from time 0 goes.
        m_WindowSum -= m_Samples.front().watts;
        m_Samples.pop_front();
    }
    m_Average30 = static_cast<float>(m_WindowSum / static_cast<double>(m_Samples.size()));

    double a2 = static_cast<double>(m_Average30) * m_Average30;
    m_SumFourth += a2 * a2;
    m_AverageCount += 1;
    m_MeanFourth = static_cast<float>(m_SumFourth / m_AverageCount);
    m_Np = std::pow(m_MeanFourth, 0.25f);

    if (m_Ftp > 0) {
        m_If = m_Np / m_Ftp;
        uint32_t wholeSeconds = t / 1000;
        // A steady 200 W at an FTP of 200 gives 200 * 3600 * 1 / 720000 * 100 = 100 after an hour.
        m_Tss = m_Np * static_cast<float>(wholeSeconds) * m_If / (m_Ftp * 3600.0f) * 100.0f;
    } else {
        m_If = m_Tss = 0;
    }
}
