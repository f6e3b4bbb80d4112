#pragma once
// A fresh folder for one test, installed as the program's current folder for the test's lifetime
// and removed with everything in it afterwards.

#include "platform/sys/files.h"

#include <memory>
#include <string>
#include <string_view>

namespace testsupport {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return m_path; }
    std::string file(std::string_view name) const { return m_path + "/" + std::string(name); }

    // Writes a file below the folder (creating its folders); returns its full path.
    std::string write(std::string_view name, std::string_view contents) const;
    // The contents of a file below the folder; empty when missing.
    std::string read(std::string_view name) const;
    bool exists(std::string_view name) const;

private:
    std::string m_path;
    std::unique_ptr<platform::sys::ScopedCurrentFolder> m_current;
};

} // namespace testsupport
