/*
 * Implements the drive list and the disc device on top of libcdio. systemCdDrives() hands out the
 * drive list, whose open() wraps a libcdio handle in a device that reads the table of contents and
 * audio sectors. Both ways into the library run initialise() first.
 */
#include "platform/audio/cdrom.h"

#include <cdio/cdio.h>
#include <cdio/logging.h>

#include <mutex>

namespace platform::audio {
namespace {

// libcdio writes its warnings (a drive without a disc, an unreadable image) to standard error;
// the player reports what matters through its result codes instead.
void quietLog(cdio_log_level_t, const char*) {}

void initialise()
{
    // The flag lets concurrent first callers wait until the one set-up has completed.
    static std::once_flag once;
    std::call_once(once, [] {
        cdio_log_set_handler(&quietLog);
        cdio_init();
    });
}

class CdioDevice final : public CdDevice {
public:
    // Takes over the handle and destroys it at the end; copying is deleted because two owners
    // would destroy it twice.
    explicit CdioDevice(CdIo_t* cdio) : m_cdio(cdio) {}
    ~CdioDevice() override { cdio_destroy(m_cdio); }
    CdioDevice(const CdioDevice&) = delete;
    CdioDevice& operator=(const CdioDevice&) = delete;

    bool readToc(CdToc& toc) override
    {
        // Drops tracks from an earlier read. A failure further down can leave the list partly
        // filled, so the contents count only when the result is true.
        toc = {};
        const track_t first = cdio_get_first_track_num(m_cdio);
        const track_t count = cdio_get_num_tracks(m_cdio);
        if (first == CDIO_INVALID_TRACK || count == CDIO_INVALID_TRACK || count == 0) {
            return false;
        }
        // Numbers run on from the first track: first 3 and count 4 gives tracks 3 to 6.
        for (track_t t = first; t < first + count; ++t) {
            const lsn_t start = cdio_get_track_lsn(m_cdio, t);
            if (start == CDIO_INVALID_LSN) {
                return false;
            }
            toc.tracks.push_back({int(t), int32_t(start), cdio_get_track_format(m_cdio, t) == TRACK_FORMAT_AUDIO});
        }
        const lsn_t leadOut = cdio_get_track_lsn(m_cdio, CDIO_CDROM_LEADOUT_TRACK);
        if (leadOut == CDIO_INVALID_LSN) {
            return false;
        }
        toc.leadOut = int32_t(leadOut);
        return true;
    }

    bool readAudio(int32_t sector, int count, uint8_t* out) override
    {
        // The count is checked before the cast, which would turn a negative value into a huge one.
        return count > 0 && cdio_read_audio_sectors(m_cdio, out, lsn_t(sector), uint32_t(count)) == DRIVER_OP_SUCCESS;
    }

private:
    CdIo_t* m_cdio;
};

class CdioDrives final : public CdDrives {
public:
    std::vector<std::string> list() override
    {
        initialise();
        std::vector<std::string> names;
        // The array ends with a null pointer, and the names are copied out before it is freed.
        if (char** devices = cdio_get_devices(DRIVER_DEVICE)) {
            for (char** d = devices; *d; ++d) {
                names.emplace_back(*d);
            }
            cdio_free_device_list(devices);
        }
        return names;
    }

    std::unique_ptr<CdDevice> open(const std::string& name) override
    {
        initialise();
        // DRIVER_UNKNOWN leaves the choice of driver to libcdio, so a disc image can be opened as
        // well as a drive.
        CdIo_t* cdio = cdio_open(name.c_str(), DRIVER_UNKNOWN);
        if (!cdio) {
            return nullptr;
        }
        return std::make_unique<CdioDevice>(cdio);
    }
};

} // namespace

std::unique_ptr<CdDrives> systemCdDrives()
{
    return std::make_unique<CdioDrives>();
}

} // namespace platform::audio
