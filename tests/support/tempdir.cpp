/*
 * Creates a uniquely named folder under the system's temporary directory and deletes it when the
 * object goes. Relative names given to write, read and exists resolve against the stored path, not
 * the current folder.
 */
#include "support/tempdir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testsupport {

TempDir::TempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "dynavor-test-XXXXXX").string();
    // mkdtemp replaces the X's in place, so pattern then holds the real name.
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
    m_current = std::make_unique<platform::sys::ScopedCurrentFolder>(m_path);
}

TempDir::~TempDir()
{
    // Released first, so the folder is not held as current while it is deleted.
    m_current.reset();
    // With an error code, a failed removal does not throw out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

std::string TempDir::write(std::string_view name, std::string_view contents) const
{
    std::filesystem::path full = std::filesystem::path(m_path) / std::string(name);
    std::filesystem::create_directories(full.parent_path());
    std::ofstream out(full, std::ios::binary);
    out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
    return full.string();
}

std::string TempDir::read(std::string_view name) const
{
    std::ifstream in(std::filesystem::path(m_path) / std::string(name), std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

bool TempDir::exists(std::string_view name) const
{
    return std::filesystem::exists(std::filesystem::path(m_path) / std::string(name));
}

} // namespace testsupport
