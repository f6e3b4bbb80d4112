// The ergometer framer on arbitrary bytes: whatever arrives, every packet it passes on carries the
// sync bit and a valid checksum, every byte is accounted for, and the packets do not depend on how
// the stream was cut into reads.

#include "ride/dynavorframer.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

struct Result {
    std::vector<DynavorPacket> packets;
    uint32_t resyncs, checksums, syncs, lost;
    std::vector<size_t> lostAt; // packets passed before each damaged one was reported
    int pos;
};

template <class Feed>
Result run(Feed feed)
{
    DynavorFramer framer;
    Result r;
    feed(
        framer,
        [&](const DynavorPacket& p) {
            if (!(p[0] & kSyncBit) || p[9] != packetChecksum(p.bytes)) std::abort();
            r.packets.push_back(p);
        },
        [&] { r.lostAt.push_back(r.packets.size()); });
    r.resyncs = framer.resyncCount();
    r.checksums = framer.checksumErrors();
    r.syncs = framer.syncErrors();
    r.lost = framer.lostPackets();
    r.pos = framer.framePos();
    return r;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Result whole = run([&](DynavorFramer& f, auto&& sink, auto&& lost) { f.feed(data, size, sink, lost); });

    // Reads of 1 to 16 bytes, sized by the data itself.
    Result pieces = run([&](DynavorFramer& f, auto&& sink, auto&& lost) {
        size_t pos = 0;
        while (pos < size) {
            size_t n = std::min<size_t>(size - pos, size_t(data[pos] & 0x0F) + 1);
            f.feed(data + pos, n, sink, lost);
            pos += n;
        }
    });
    if (pieces.packets.size() != whole.packets.size() || pieces.resyncs != whole.resyncs ||
        pieces.checksums != whole.checksums || pieces.syncs != whole.syncs || pieces.pos != whole.pos ||
        pieces.lostAt != whole.lostAt)
        std::abort();
    // A damaged packet is one that lost its checksum or was cut short; each is reported once.
    if (whole.lost != whole.lostAt.size() || whole.lost > whole.checksums + whole.resyncs) std::abort();
    for (size_t i = 0; i < whole.packets.size(); ++i)
        if (!(pieces.packets[i] == whole.packets[i])) std::abort();

    // Complete frames take 10 bytes each, a dropped partial frame 1 to 9, the open frame the rest.
    size_t complete = 10 * (whole.packets.size() + whole.checksums + whole.syncs);
    size_t partialMin = whole.resyncs, partialMax = 9 * size_t(whole.resyncs);
    size_t rest = size - complete - size_t(whole.pos);
    if (complete + size_t(whole.pos) > size || rest < partialMin || rest > partialMax) std::abort();
    return 0;
}
