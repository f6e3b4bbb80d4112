/*
 * Resolves the settings path once and keeps no values, so each GetInt call goes back to the file
 * on disk.
 */
#include "ride/iniadapter.h"

#include "platform/ini/profile.h"
#include "platform/sys/files.h"

#include <cstdlib>

namespace sys = platform::sys;

IniAdapter::IniAdapter(const char* name)
{
    std::string n = name ? name : "";
    m_Path = n.find('\\') == std::string::npos ? sys::joinPath(sys::currentFolder(), n) : n;
    if (!sys::fileExists(m_Path)) sys::writeFileAtomic(m_Path, "");
}

int IniAdapter::GetInt(const char* section, const char* key, const char* defaultText, bool writeBack)
{
    std::string value = platform::ini::readString(m_Path, section, key, defaultText ? defaultText : "");
    if (writeBack) platform::ini::writeString(m_Path, section, key, value);
    // Text that does not start with a number gives 0, and "12abc" gives 12.
    return std::atoi(value.c_str());
}
