#pragma once
// Temporary stand-ins for foundation pieces that are still being written (settings files,
// filters, timers). They have the same names and behaviour as the real ones so the ride code
// does not change when this header is replaced by the foundation's own headers.

#include "platform/ini/profile.h"
#include "platform/sys/clock.h"
#include "platform/sys/diagnostics.h"
#include "platform/sys/files.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace standin {

class Ini {
public:
    explicit Ini(const char* name)
    {
        std::string n(name);
        m_path = n.find('\\') == std::string::npos ? platform::sys::joinPath(platform::sys::currentFolder(), n)
                                                    : platform::sys::resolvePath(n);
        if (!platform::sys::fileExists(m_path)) {
            if (std::FILE* f = std::fopen(m_path.c_str(), "w"))
                std::fclose(f);
        }
    }
    virtual ~Ini() = default;

    bool GetBool(const char* s, const char* k, const char* def, bool writeBack)
    {
        std::string v = read(s, k, def, writeBack);
        for (char& c : v)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return v == "TRUE";
    }
    int GetInt(const char* s, const char* k, const char* def, bool writeBack)
    {
        return std::atoi(read(s, k, def, writeBack).c_str());
    }
    int GetInt(const char* s, const char* k, const char* def) { return GetInt(s, k, def, true); }
    int GetInt(const char* s, const char* k, int def, bool writeBack)
    {
        return GetInt(s, k, std::to_string(def).c_str(), writeBack);
    }
    float GetFloat(const char* s, const char* k, const char* def, bool writeBack)
    {
        return static_cast<float>(std::atof(read(s, k, def, writeBack).c_str()));
    }
    float GetFloat(const char* s, const char* k, const char* def) { return GetFloat(s, k, def, true); }
    const char* GetString(const char* s, const char* k, const char* def, bool writeBack)
    {
        m_value = platform::ini::readString(m_path, s, k, def);
        if (writeBack || !m_value.empty())
            platform::ini::writeString(m_path, s, k, m_value);
        return m_value.c_str();
    }
    const char* GetString(const char* s, const char* k, const char* def) { return GetString(s, k, def, true); }

    void SetString(const char* s, const char* k, const char* text) { platform::ini::writeString(m_path, s, k, text); }
    void SetBool(const char* s, const char* k, bool flag) { SetString(s, k, flag ? "true" : "false"); }
    void SetInt(const char* s, const char* k, int value) { SetString(s, k, std::to_string(value).c_str()); }
    void SetFloat(const char* s, const char* k, float value)
    {
        char text[64];
        std::snprintf(text, sizeof text, "%f", value);
        SetString(s, k, text);
    }
    const char* GetPath() const { return m_path.c_str(); }

private:
    std::string read(const char* s, const char* k, const char* def, bool writeBack)
    {
        m_value = platform::ini::readString(m_path, s, k, def);
        if (writeBack)
            platform::ini::writeString(m_path, s, k, m_value);
        return m_value;
    }
    std::string m_path;
    std::string m_value;
};

class LPFilter {
public:
    explicit LPFilter(int k) : m_k(k) {}
    virtual ~LPFilter() = default;
    double Filter(double x)
    {
        if (m_k <= 0)
            return x;
        m_state += (x - m_state) / m_k;
        return m_state;
    }
    void Set(double x) { m_state = x; }
    void Clear() { m_state = 0; }
    void SetK(double k) { m_k = k; }
    double GetK() const { return m_k; }

private:
    double m_state = 0;
    double m_k;
};

class twoPoleFilter {
public:
    explicit twoPoleFilter(int setting) : m_setting(setting) {}
    virtual ~twoPoleFilter() = default;
    double filter(double x)
    {
        if (m_setting <= 0)
            return x;
        m_stage1 += (x - m_stage1 + (x - m_stage2) * 0.27) / 16;
        m_stage2 += (m_stage1 - m_stage2) / 16;
        return m_stage2;
    }
    void reset() { m_stage1 = m_stage2 = 0; }

private:
    double m_setting;
    double m_stage2 = 0;
    double m_stage1 = 0;
};

class RunningMean {
public:
    RunningMean(int count, bool keepDeviation)
        : m_samples(count), m_means(count), m_keep(keepDeviation), m_sq(keepDeviation ? count : 0), m_count(count)
    {
        if (count > 0)
            Reset(0);
    }
    float Add(float x)
    {
        int i = m_index;
        m_sum -= m_samples[i];
        m_samples[i] = x;
        m_sum += x;
        float mean = m_sum / static_cast<float>(m_count);
        m_means[i] = mean;
        m_last = mean;
        if (m_keep) {
            m_sqSum -= m_sq[i];
            double d = static_cast<double>(mean - x) * static_cast<double>(mean - x);
            m_sq[i] = d;
            m_sqSum += d;
            m_deviation = std::sqrt(m_sqSum / m_count);
        }
        m_index = (i + 1) % m_count;
        return m_means[i];
    }
    void Reset(float value)
    {
        for (int i = 0; i < m_count; ++i) {
            m_samples[i] = value;
            m_means[i] = 0;
            if (m_keep)
                m_sq[i] = 0;
        }
        m_sqSum = 0;
        m_sum = static_cast<float>(m_count) * value;
        m_index = 0;
    }

private:
    std::vector<float> m_samples, m_means;
    bool m_keep;
    std::vector<double> m_sq;
    double m_deviation = 0, m_sqSum = 0;
    int m_count;
    float m_sum = 0;
    int m_index = 0;
    float m_last = 0;
};

class signalStrengthMeter {
public:
    explicit signalStrengthMeter(int n) : m_window(n), m_countdown(n), m_filter(3) {}
    virtual ~signalStrengthMeter() = default;
    double update(double x)
    {
        if (--m_countdown == 0) {
            if (m_first) {
                m_first = false;
                m_filter.Set(0);
                m_value = 0;
            } else {
                m_value = m_filter.Filter(m_max - m_min);
            }
            m_countdown = m_window;
            m_max = -3.4028234663852886e38;
            m_min = 3.4028234663852886e38;
        }
        if (x > m_max)
            m_max = x;
        if (x < m_min)
            m_min = x;
        return m_value;
    }

private:
    double m_value = 0;
    double m_min = 3.4028234663852886e38;
    double m_max = -3.4028234663852886e38;
    int m_window;
    int m_countdown;
    LPFilter m_filter;
    bool m_first = true;
};

class AverageTimer {
public:
    explicit AverageTimer(const char* name = "Default") { std::snprintf(m_name, sizeof m_name, "%s", name); }
    virtual ~AverageTimer()
    {
        char line[96];
        std::snprintf(line, sizeof line, "%s: update not called\n", m_name);
        platform::sys::debugOutput(line);
    }

private:
    char m_name[32];
};

class fastTimer {
public:
    explicit fastTimer(const char* name = nullptr) { std::snprintf(m_name, sizeof m_name, "%s", name ? name : ""); }
    virtual ~fastTimer()
    {
        char line[96];
        std::snprintf(line, sizeof line, "%s: stop() not called\n", m_name);
        platform::sys::debugOutput(line);
        std::snprintf(line, sizeof line, "%s: average() not called\n", m_name);
        platform::sys::debugOutput(line);
    }

private:
    char m_name[32];
};

inline bool deleteIfExists(const char* path)
{
    std::string p = platform::sys::resolvePath(path);
    if (!platform::sys::fileExists(p))
        return true;
    return platform::sys::removeFile(p);
}

} // namespace standin

using standin::AverageTimer;
using standin::deleteIfExists;
using standin::fastTimer;
using standin::Ini;
using standin::LPFilter;
using standin::RunningMean;
using standin::signalStrengthMeter;
using standin::twoPoleFilter;
