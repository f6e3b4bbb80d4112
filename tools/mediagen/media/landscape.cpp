#include "mediagen/media/landscape.h"

#include "platform/sys/files.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace mediagen {
namespace {

constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;

uint32_t argb(float r, float g, float b)
{
    auto c = [](float v) { return uint32_t(std::clamp(std::lround(v), 0L, 255L)); };
    return 0xFF000000u | c(r) << 16 | c(g) << 8 | c(b);
}

struct Rgb {
    float r, g, b;
};
Rgb mix(Rgb a, Rgb b, float t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }

// A repeatable pseudo-random value 0..1 for a lattice point.
float lattice(int x, int y, uint32_t seed)
{
    uint32_t h = uint32_t(x) * 0x8DA6B343u ^ uint32_t(y) * 0xD8163841u ^ seed * 0xCB1AB31Fu;
    h ^= h >> 13;
    h *= 0x5BD1E995u;
    h ^= h >> 15;
    return float(h & 0xFFFF) / 65535.0f;
}

// Smooth value noise over a lattice of period x period cells that wraps around, sampled at
// (u, v) in 0..1.
float wrappedNoise(float u, float v, int period, uint32_t seed)
{
    float x = u * float(period), y = v * float(period);
    int x0 = int(std::floor(x)), y0 = int(std::floor(y));
    float fx = x - float(x0), fy = y - float(y0);
    auto at = [&](int i, int j) { return lattice((i % period + period) % period, (j % period + period) % period, seed); };
    auto smooth = [](float t) { return t * t * (3 - 2 * t); };
    float sx = smooth(fx), sy = smooth(fy);
    float top = at(x0, y0) + (at(x0 + 1, y0) - at(x0, y0)) * sx;
    float bottom = at(x0, y0 + 1) + (at(x0 + 1, y0 + 1) - at(x0, y0 + 1)) * sx;
    return top + (bottom - top) * sy;
}

// Rows of the panorama: the horizon lies where the panel passes eye height (y 0 of -0.2 .. 10).
constexpr float kHorizonRow = 10.0f / 10.2f * kPanoramaHeight;
// Pixels of the whole band; each picture shows 252 of them between its texture margins.
constexpr int kShown = kPanoramaWidth - 4;
constexpr int kBand = 4 * kShown;

// A ridge line: rows above the horizon at band position x, repeating every kBand pixels.
float ridge(float x, float base, const float (&amplitude)[4], const int (&waves)[4], float phase)
{
    float h = base;
    for (int i = 0; i < 4; ++i) {
        h += amplitude[i] * std::sin(kTwoPi * float(waves[i]) * x / float(kBand) + phase * float(i + 1));
    }
    return h;
}

} // namespace

Picture farGround()
{
    const int n = kFarGroundSize;
    Picture p{n, n, std::vector<uint32_t>(size_t(n) * size_t(n))};
    const Rgb dark{68, 112, 44}, light{112, 156, 64}, earth{128, 118, 74};
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            float u = (float(x) + 0.5f) / float(n), v = (float(y) + 0.5f) / float(n);
            float grass = 0.5f * wrappedNoise(u, v, 4, 1) + 0.3f * wrappedNoise(u, v, 16, 2) + 0.2f * wrappedNoise(u, v, 64, 3);
            float patches = wrappedNoise(u, v, 4, 7);
            Rgb c = mix(dark, light, grass);
            c = mix(c, earth, std::clamp((patches - 0.62f) * 2.5f, 0.0f, 0.45f));
            p.at(x, y) = argb(c.r, c.g, c.b);
        }
    }
    return p;
}

Picture panorama(int number)
{
    Picture p{kPanoramaWidth, kPanoramaHeight, std::vector<uint32_t>(size_t(kPanoramaWidth) * kPanoramaHeight)};
    const Rgb skyTop{94, 148, 250}, haze{178, 206, 240};
    const Rgb farHill{112, 140, 156}, nearHill{72, 114, 66}, nearHillLit{96, 138, 78}, ground{86, 128, 56};
    static constexpr float farAmplitude[4] = {9, 6, 3, 1.5f};
    static constexpr int farWaves[4] = {2, 5, 11, 23};
    static constexpr float nearAmplitude[4] = {5, 3.5f, 2, 1};
    static constexpr int nearWaves[4] = {3, 7, 13, 31};
    for (int px = 0; px < kPanoramaWidth; ++px) {
        // The picture's texture margins (u 1/128 and 127/128) meet the neighbours' exactly.
        const float x = float((number - 1) * kShown + px - 2);
        const float farTop = kHorizonRow - ridge(x, 26, farAmplitude, farWaves, 0.7f);
        const float nearTop = kHorizonRow - ridge(x, 11, nearAmplitude, nearWaves, 2.1f);
        const float wrappedX = std::fmod(x + float(kBand), float(kBand)) / float(kBand);
        for (int py = 0; py < kPanoramaHeight; ++py) {
            const float row = float(py) + 0.5f;
            Rgb c;
            if (row >= kHorizonRow) {
                c = ground;
            } else if (row >= nearTop) {
                // Nearer hills: wooded, a little texture, lighter toward their crest.
                float grain = wrappedNoise(wrappedX, row / kPanoramaHeight, 96, 11);
                c = mix(nearHill, nearHillLit, std::clamp((row - nearTop) < 3 ? 0.8f : grain * 0.6f, 0.0f, 1.0f));
            } else if (row >= farTop) {
                // Distant hills fade into the haze toward their tops.
                c = mix(farHill, haze, std::clamp((kHorizonRow - row) / 80.0f, 0.0f, 0.5f));
            } else {
                c = mix(skyTop, haze, std::pow(row / kHorizonRow, 3.0f));
            }
            p.at(px, py) = argb(c.r, c.g, c.b);
        }
    }
    return p;
}

bool writeLandscapeMedia(const std::string& standardFolder, std::vector<std::string>* written, std::string* error)
{
    auto write = [&](const std::string& name, const Picture& picture) {
        return writeDdsInto(standardFolder, name, picture, written, error);
    };
    if (!write("FarGround.dds", farGround())) {
        return false;
    }
    for (int k = 1; k <= 4; ++k) {
        if (!write("Back" + std::to_string(k) + ".dds", panorama(k))) {
            return false;
        }
    }
    return true;
}

} // namespace mediagen
