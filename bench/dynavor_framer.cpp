// Bytes per second through the ergometer framer (the wire carries 2 kB/s per ergometer; the goal
// is at least 100 MB/s, so framing never shows in a frame's time).

#include "ride/dynavorframer.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

std::vector<uint8_t> stream(size_t packets, bool faults)
{
    std::vector<uint8_t> out;
    for (size_t i = 0; i < packets; ++i) {
        uint8_t plain[9] = {uint8_t(0x80 | (i & 0x0F))};
        for (int k = 1; k < 9; ++k) plain[k] = uint8_t((i * 7 + k * 13) & 0x7F);
        DynavorPacket w = scrambleDynavorPacket(plain);
        if (faults && i % 50 == 0) w[9] ^= 1;
        out.insert(out.end(), w.bytes, w.bytes + (faults && i % 70 == 0 ? 4 : DynavorPacket::kSize));
    }
    return out;
}

void BM_Framer(benchmark::State& state)
{
    std::vector<uint8_t> bytes = stream(100000, state.range(0) != 0);
    size_t chunk = size_t(state.range(1));
    uint64_t packets = 0;
    for (auto _ : state) {
        DynavorFramer framer;
        for (size_t pos = 0; pos < bytes.size(); pos += chunk)
            framer.feed(bytes.data() + pos, std::min(chunk, bytes.size() - pos),
                        [&](const DynavorPacket& p) { packets += p[1]; });
        benchmark::DoNotOptimize(packets);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
// Clean and faulty streams, in the link's 1024-byte reads and in 128-byte reads of the port.
BENCHMARK(BM_Framer)->Args({0, 1024})->Args({1, 1024})->Args({0, 128});

} // namespace
