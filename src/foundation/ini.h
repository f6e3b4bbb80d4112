#pragma once
// A component's settings file ("dynavor.ini", "physics.ini", "pac.ini", ...). Every getter reads a
// key with a default and, when it writes back, stores what it read (the value, or the default when
// the key is missing) straight back into the file, so after one run the file lists every key the
// program reads, with its default where the user set none: the files document themselves.
//
// Rules the files rely on:
//   - reads take at most 255 characters;
//   - booleans read true for any letter case of "true" (blanks around the value do not count) and
//     are written "true" / "false";
//   - a text getter writes back whenever the text it read is not empty, even with writeBack clear;
//   - numbers are written "%d", "%f" (six decimals), "%lu" and "%lx" / "%08lx", and read as atoi,
//     atof and "%lu" / "%lx" scans, all in the C locale whatever the process's locale.
// Each call is one complete file operation (see platform/ini/profile.h); an Ini holds no open file.
// GUI thread only.

#include <cstdint>
#include <string>

class Ini {
public:
    // A name without a folder ("physics.ini") lives in the folder that is current now, even if the
    // current folder changes later; a name with a backslash, or an absolute path, is used as it
    // stands. A missing file is created empty.
    explicit Ini(const char* name);
    virtual ~Ini();

    bool GetBool(const char* section, const char* key, const char* defaultText, bool writeBack);
    bool GetBool(const char* section, const char* key, const char* defaultText); // always writes back
    bool GetBool(const char* section, const char* key, bool defaultValue);       // "TRUE"/"FALSE", always
    bool GetBool(const char* key, bool defaultValue);                            // the current section

    int GetInt(const char* section, const char* key, const char* defaultText, bool writeBack);
    int GetInt(const char* section, const char* key, const char* defaultText); // always writes back
    int GetInt(const char* section, const char* key, int defaultValue, bool writeBack);

    float GetFloat(const char* section, const char* key, const char* defaultText, bool writeBack);
    float GetFloat(const char* section, const char* key, const char* defaultText); // always writes back
    float GetFloat(const char* section, const char* key, float defaultValue);      // "%f", always

    // The text read, valid until the next read on this Ini.
    const char* GetString(const char* section, const char* key, const char* defaultText, bool writeBack);
    const char* GetString(const char* section, const char* key, const char* defaultText); // always

    uint32_t GetUnsigned(const char* section, const char* key, uint32_t defaultValue, bool writeBack);
    uint32_t GetHex(const char* section, const char* key, uint32_t defaultValue, bool writeBack);

    void SetString(const char* section, const char* key, const char* text);
    void SetBool(const char* section, const char* key, bool flag);
    void SetBool(const char* key, bool flag); // the current section
    void SetInt(const char* section, const char* key, int value);
    void SetFloat(const char* section, const char* key, float value);
    void SetUnsigned(const char* section, const char* key, uint32_t value);
    void SetHex(const char* section, const char* key, uint32_t value);

    // The section the two-argument forms use (at most 63 characters); empty from construction.
    void SetSection(const char* name);
    const char* GetPath() const { return m_path.c_str(); }
    // The number of characters the last read returned.
    int GetLastCount() const { return m_lastCount; }

    // Removes the section whose header line ("[name]") equals the given one exactly, with its
    // lines; every line kept is written back without leading and trailing blanks. False when the
    // file cannot be read or rewritten.
    bool DeleteSection(const char* headerLine);

private:
    // Reads into m_value (the default when missing) and writes it back when asked.
    const std::string& read(const char* section, const char* key, const char* defaultText, bool writeBack);
    void write(const char* section, const char* key, const std::string& text);

    std::string m_path;
    std::string m_value;
    int m_lastCount = 0;
    std::string m_section;
};
