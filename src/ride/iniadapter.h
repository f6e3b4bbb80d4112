#pragma once
// A settings file read the way the program's settings class reads it: a name without a
// backslash lives in the folder that is current at construction, a missing file is created
// empty, a getter takes a default and may write the value read straight back. Stands in for the
// foundation's settings class in the trainer code until that class is available.

#include <string>

class IniAdapter {
public:
    explicit IniAdapter(const char* name);

    int GetInt(const char* section, const char* key, const char* defaultText, bool writeBack);

    const std::string& path() const { return m_Path; }

private:
    std::string m_Path;
};
