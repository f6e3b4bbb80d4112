/*
 * Reads and writes typed settings in an ini file and deletes files on request. Each getter fetches
 * text with the default as fallback, holds it in m_value and converts it; the setters turn their
 * value into text and write it at once.
 */
#pragma once
// Temporary stand-ins for foundation pieces that are still being written (settings files and
// the file utilities). They have the same names and behaviour as the real ones so the ride code
// does not change when this header is replaced by the foundation's own headers.

#include "foundation/fasttimer.h"
#include "foundation/filters.h"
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
        // A name without a backslash, such as "hr.ini", is bound to the folder that is current at
        // construction; forward slashes do not count as a path here.
        m_path = n.find('\\') == std::string::npos ? platform::sys::joinPath(platform::sys::currentFolder(), n)
                                                    : platform::sys::resolvePath(n);
        if (!platform::sys::fileExists(m_path)) {
            // Mode "w" would empty an existing file, so the check before it is what keeps stored
            // settings. If the file can't be created, construction still completes.
            if (std::FILE* f = std::fopen(m_path.c_str(), "w"))
                std::fclose(f);
        }
    }
    virtual ~Ini() = default;

    bool GetBool(const char* s, const char* k, const char* def, bool writeBack)
    {
        std::string v = read(s, k, def, writeBack);
        // Upper-casing makes the comparison ignore case. Only the word "true" counts: "1" and
        // "yes" read as false.
        for (char& c : v)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return v == "TRUE";
    }
    int GetInt(const char* s, const char* k, const char* def, bool writeBack)
    {
        // Text that does not start with a number gives 0, and trailing text is ignored: "30 ms"
        // gives 30.
        return std::atoi(read(s, k, def, writeBack).c_str());
    }
    // The short overloads write back, so even a plain read can change the file.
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
        // The pointer refers to m_value, which the next getter call on this object overwrites;
        // copy the text to keep it longer.
        return m_value.c_str();
    }
    const char* GetString(const char* s, const char* k, const char* def) { return GetString(s, k, def, true); }

    void SetString(const char* s, const char* k, const char* text) { platform::ini::writeString(m_path, s, k, text); }
    void SetBool(const char* s, const char* k, bool flag) { SetString(s, k, flag ? "true" : "false"); }
    void SetInt(const char* s, const char* k, int value) { SetString(s, k, std::to_string(value).c_str()); }
    void SetFloat(const char* s, const char* k, float value)
    {
        char text[64];
        // Six decimals are kept, so 0.0000001 is stored as 0.000000. The largest float takes 47
        // characters with its sign, which fits the buffer.
        std::snprintf(text, sizeof text, "%f", value);
        SetString(s, k, text);
    }
    const char* GetPath() const { return m_path.c_str(); }

private:
    std::string read(const char* s, const char* k, const char* def, bool writeBack)
    {
        m_value = platform::ini::readString(m_path, s, k, def);
        // A key missing from the file is written with its default.
        if (writeBack)
            platform::ini::writeString(m_path, s, k, m_value);
        return m_value;
    }
    std::string m_path;
    std::string m_value;
};

// Returns true when there was nothing to delete, so false means that an existing file could not be
// removed.
inline bool deleteIfExists(const char* path)
{
    std::string p = platform::sys::resolvePath(path);
    if (!platform::sys::fileExists(p))
        return true;
    return platform::sys::removeFile(p);
}

} // namespace standin

using standin::deleteIfExists;
using standin::Ini;
