#pragma once
// A scripted CD drive and sound sink for the CD player's tests: discs with a chosen table of
// contents whose sectors say which they are, drives that hold no disc or cannot be opened, and a
// sink whose bytes are heard only when the test says so.

#include "platform/audio/cdrom.h"
#include "platform/audio/sound.h"
#include "platform/sys/endian.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace testsupport {

// A disc of tracks starting at the given sectors and ending at leadOut. Every sector's bytes
// start with its number (32-bit little-endian).
struct FakeDisc {
    platform::audio::CdToc toc;
    std::set<int32_t> unreadable;     // sectors whose read fails
    std::vector<int32_t> readsFrom;   // the first sector of every read, in order
    std::vector<int32_t> readsUpTo;   // the sector after every read

    static std::shared_ptr<FakeDisc> withTracks(std::vector<int32_t> starts, int32_t leadOut)
    {
        auto disc = std::make_shared<FakeDisc>();
        for (size_t i = 0; i < starts.size(); ++i) {
            disc->toc.tracks.push_back({int(i + 1), starts[i], true});
        }
        disc->toc.leadOut = leadOut;
        return disc;
    }
};

class FakeDevice final : public platform::audio::CdDevice {
public:
    explicit FakeDevice(std::shared_ptr<FakeDisc> disc) : m_disc(std::move(disc)) {}

    bool readToc(platform::audio::CdToc& toc) override
    {
        if (!m_disc) {
            return false;
        }
        toc = m_disc->toc;
        return true;
    }

    bool readAudio(int32_t sector, int count, uint8_t* out) override
    {
        if (!m_disc) {
            return false;
        }
        m_disc->readsFrom.push_back(sector);
        m_disc->readsUpTo.push_back(sector + count);
        for (int i = 0; i < count; ++i) {
            if (m_disc->unreadable.count(sector + i)) {
                return false;
            }
            uint8_t* s = out + size_t(i) * platform::audio::kSectorBytes;
            std::memset(s, (sector + i) & 0xFF, platform::audio::kSectorBytes);
            platform::sys::le::write<int32_t>(s, sector + i);
        }
        return true;
    }

private:
    std::shared_ptr<FakeDisc> m_disc; // null: the drive holds no disc
};

// Drives by name; each holds a disc, no disc, or cannot be opened at all.
class FakeDrives final : public platform::audio::CdDrives {
public:
    struct Drive {
        std::string name;
        std::shared_ptr<FakeDisc> disc;
        bool opens = true;
        int openCount = 0;
    };
    explicit FakeDrives(std::vector<Drive>* drives) : m_drives(drives) {}

    std::vector<std::string> list() override
    {
        std::vector<std::string> names;
        for (const Drive& d : *m_drives) {
            names.push_back(d.name);
        }
        return names;
    }

    std::unique_ptr<platform::audio::CdDevice> open(const std::string& name) override
    {
        for (Drive& d : *m_drives) {
            if (d.name == name && d.opens) {
                ++d.openCount;
                return std::make_unique<FakeDevice>(d.disc);
            }
        }
        return nullptr;
    }

private:
    std::vector<Drive>* m_drives;
};

// Takes everything written; the bytes count as heard only when hear() says so.
class FakeSink final : public platform::audio::PcmSink {
public:
    bool ready() override { return m_ready; }
    size_t write(const uint8_t* data, size_t bytes) override
    {
        std::lock_guard lock(m_mutex);
        m_data.append(reinterpret_cast<const char*>(data), bytes);
        if (m_hearAll) {
            m_heard = m_data.size();
        }
        return bytes;
    }
    size_t buffered() override
    {
        std::lock_guard lock(m_mutex);
        return m_data.size() - m_heard;
    }
    void clear() override
    {
        std::lock_guard lock(m_mutex);
        m_data.resize(m_heard);
    }

    // The next `sectors` sectors' worth of bytes are heard (as many as there are).
    void hear(int sectors)
    {
        std::lock_guard lock(m_mutex);
        m_heard = std::min(m_data.size(), m_heard + size_t(sectors) * platform::audio::kSectorBytes);
    }
    // The sector numbers of everything written, in order.
    std::vector<int32_t> sectorsWritten()
    {
        std::lock_guard lock(m_mutex);
        std::vector<int32_t> sectors;
        for (size_t at = 0; at + platform::audio::kSectorBytes <= m_data.size(); at += platform::audio::kSectorBytes) {
            sectors.push_back(platform::sys::le::read<int32_t>(reinterpret_cast<const uint8_t*>(m_data.data() + at)));
        }
        return sectors;
    }

    bool m_ready = true;
    bool m_hearAll = false; // every byte is heard as soon as it is written

private:
    std::mutex m_mutex;
    std::string m_data;
    size_t m_heard = 0;
};

} // namespace testsupport
