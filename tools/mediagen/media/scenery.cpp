#include "mediagen/media/scenery.h"

#include "foundation/fileops.h"
#include "mediagen/media/draw.h"
#include "mediagen/media/landscape.h"
#include "platform/sys/files.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <numbers>

namespace mediagen {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// --- colours ---------------------------------------------------------------------------------------

struct Rgb {
    float r = 0, g = 0, b = 0;
};
Rgb operator+(Rgb a, Rgb b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
Rgb operator-(Rgb a, Rgb b) { return {a.r - b.r, a.g - b.g, a.b - b.b}; }
Rgb operator*(Rgb c, float s) { return {c.r * s, c.g * s, c.b * s}; }
Rgb lerp(Rgb a, Rgb b, float t) { return a + (b - a) * t; }
Rgb lighten(Rgb c, float by) { return {c.r + by, c.g + by, c.b + by}; }

uint32_t pack(Rgb c, float alpha = 1.0f)
{
    auto ch = [](float v) { return uint32_t(std::clamp(std::lround(v), 0L, 255L)); };
    return ch(alpha * 255.0f) << 24 | ch(c.r) << 16 | ch(c.g) << 8 | ch(c.b);
}
Rgb unpack(uint32_t c) { return {float((c >> 16) & 0xFF), float((c >> 8) & 0xFF), float(c & 0xFF)}; }
float alphaOf(uint32_t c) { return float(c >> 24) / 255.0f; }

float smoothstep(float e0, float e1, float x)
{
    const float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

Picture blankPicture(int width, int height, uint32_t colour = 0)
{
    return {width, height, std::vector<uint32_t>(size_t(width) * size_t(height), colour)};
}

// --- noise -----------------------------------------------------------------------------------------

// A repeatable pseudo-random value 0..1 for an integer point.
float hash01(int x, int y, uint32_t seed)
{
    uint32_t h = uint32_t(x) * 0x9E3779B1u + uint32_t(y) * 0x85EBCA77u + seed * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return float(h & 0xFFFFFF) / float(0xFFFFFF);
}

// Smooth value noise 0..1 at (x, y) in lattice cells; the lattice repeats every periodX x periodY
// cells, so a picture spanning whole periods repeats without a seam.
float valueNoise(float x, float y, int periodX, int periodY, uint32_t seed)
{
    const float fx0 = std::floor(x), fy0 = std::floor(y);
    const int x0 = int(fx0), y0 = int(fy0);
    auto at = [&](int i, int j) {
        return hash01((i % periodX + periodX) % periodX, (j % periodY + periodY) % periodY, seed);
    };
    auto ease = [](float t) { return t * t * (3 - 2 * t); };
    const float sx = ease(x - fx0), sy = ease(y - fy0);
    const float top = at(x0, y0) + (at(x0 + 1, y0) - at(x0, y0)) * sx;
    const float bottom = at(x0, y0 + 1) + (at(x0 + 1, y0 + 1) - at(x0, y0 + 1)) * sx;
    return top + (bottom - top) * sy;
}

// Octaves of value noise over a picture at (u, v) in 0..1 that repeats with the picture: the first
// octave has cellsX x cellsY cells, each further one twice as many at half the weight. 0..1.
float fractal(float u, float v, int cellsX, int cellsY, int octaves, uint32_t seed)
{
    float sum = 0, weight = 1, total = 0;
    for (int k = 0; k < octaves; ++k) {
        const int cx = cellsX << k, cy = cellsY << k;
        sum += weight * valueNoise(u * float(cx), v * float(cy), cx, cy, seed + uint32_t(k) * 101u);
        total += weight;
        weight *= 0.5f;
    }
    return sum / total;
}

// Fills a picture from a function of the pixel's centre in 0..1 and the pixel itself.
template <class F>
Picture paintPicture(int width, int height, F colourAt)
{
    Picture p = blankPicture(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const float u = (float(x) + 0.5f) / float(width), v = (float(y) + 0.5f) / float(height);
            p.at(x, y) = pack(colourAt(u, v, x, y));
        }
    }
    return p;
}

// The part of the pixel column [x0, x1) that lies inside [a, b).
float overlap(float x0, float x1, float a, float b)
{
    return std::clamp((std::min(x1, b) - std::max(x0, a)) / (x1 - x0), 0.0f, 1.0f);
}

// --- the road --------------------------------------------------------------------------------------

constexpr float kHalfRoad = kRoadWidthMetres / 2.0f;
const Rgb kPaint{236, 236, 228};
const Rgb kChequerDark{28, 28, 30};
const Rgb kRunOffYellow{232, 196, 44};

// Asphalt at (across, along) metres from the road's left edge and the picture's top, in a picture
// that spans `length` metres along the road (a whole number of half metres): medium grey with a
// coarse mottle, fine grain, light and dark stones, a slightly darker band in the middle of each
// lane and a darker crumbling rim along both edges.
Rgb asphalt(float across, float along, float length, int x, int y, uint32_t seed)
{
    const float u = across / kRoadWidthMetres, v = along / length;
    const int cellsAcross = int(kRoadWidthMetres * 2), cellsAlong = int(std::lround(length * 2));
    float grey = 104.0f + 18.0f * (fractal(u, v, cellsAcross, cellsAlong, 3, seed) - 0.5f);
    grey += 14.0f * (hash01(x, y, seed + 1) - 0.5f);
    const float stone = hash01(x, y, seed + 2);
    if (stone > 0.985f) {
        grey += 26.0f;
    } else if (stone < 0.012f) {
        grey -= 20.0f;
    }
    const float fromCentre = std::fabs(across - kHalfRoad);
    grey -= 7.0f * std::exp(-std::pow((fromCentre - kHalfRoad / 2.0f) / 0.3f, 2.0f));
    grey -= 12.0f * smoothstep(kHalfRoad - 0.08f, kHalfRoad, fromCentre);
    return {grey, grey, grey + 4.0f};
}

// Paint worn a little by the traffic: mostly paint, some asphalt showing through.
Rgb paintOver(Rgb ground, float cover, float u, float v, int x, int y, uint32_t seed)
{
    const float wear = 0.12f + 0.2f * hash01(x, y, seed + 7) + 0.1f * fractal(u, v, 8, 32, 2, seed + 9);
    return lerp(ground, kPaint, cover * (1.0f - wear * 0.5f));
}

// Paint coverage of the road's two edge lines in the pixel column [x0, x1) metres: 10 cm wide,
// 10 cm in from the edges.
float edgeLines(float x0, float x1)
{
    return overlap(x0, x1, 0.10f, 0.20f) + overlap(x0, x1, kRoadWidthMetres - 0.20f, kRoadWidthMetres - 0.10f);
}

// The pixel column of a road picture in metres across.
std::pair<float, float> columnMetres(int x, int width)
{
    const float m = kRoadWidthMetres / float(width);
    return {float(x) * m, float(x + 1) * m};
}

// --- the strips beside the road ------------------------------------------------------------------

// The colours where two strips meet, from the road's edge outward; each strip fades into them
// over its first and last few pixels so that neighbours join.
const Rgb kVergeGrass{110, 164, 62};
const Rgb kGrass{112, 168, 64};
const Rgb kRough{98, 146, 56};
const Rgb kMeadow{118, 162, 62};

// The far ground as the outermost strip should show it: the strips are drawn darker than the
// terrain (their vertices are shaded 0.6 to 0.9), so the field ends a little lighter than the
// far ground's mean.
Rgb farGroundJoin()
{
    static const Rgb join = [] {
        Picture ground = farGround();
        Rgb sum;
        for (uint32_t c : ground.pixels) {
            sum = sum + unpack(c);
        }
        return sum * (1.0f / float(ground.pixels.size()) / 0.78f);
    }();
    return join;
}

Rgb boundary(int between)
{
    switch (between) {
    case 1: return kVergeGrass;                 // verge | grass
    case 2: return lerp(kGrass, kRough, 0.5f);  // grass | rough grass
    case 3: return lerp(kRough, kMeadow, 0.5f); // rough grass | field
    default: return farGroundJoin();            // field | far ground
    }
}

// Blends a strip's own colour into the colours of its inner and outer boundary near its sides
// (t 0 at the inner side, 1 at the outer), keeping a little of the strip's grain.
Rgb joinSides(Rgb own, float t, int strip, float grain, int pixelsAcross)
{
    const float reach = 5.0f / float(pixelsAcross);
    const float inner = strip == 1 ? 0.0f : 1.0f - smoothstep(0.0f, reach, t);
    const float outer = smoothstep(1.0f - reach, 1.0f, t);
    Rgb c = own;
    if (inner > 0) {
        c = lerp(c, lighten(boundary(strip - 1), grain), inner);
    }
    return lerp(c, lighten(boundary(strip), grain), outer);
}

// Grass of the given colour: blades (fine grain stretched along the road) and soft patches.
Rgb grass(Rgb base, float u, float v, int cellsX, int cellsY, int x, int y, uint32_t seed)
{
    const float patch = fractal(u, v, cellsX, cellsY, 3, seed) - 0.5f;
    const float blade = hash01(x, y / 2, seed + 3) - 0.5f;
    return lighten(base, 26.0f * patch + 16.0f * blade);
}

// t runs from the road (0) outward (1) across the 1.25 m verge: gravel with a ragged grass line.
Rgb vergeAt(float t, float v, int x, int y, uint32_t seed)
{
    const float metres = t * kVergeWidthMetres;
    const float line = 0.32f + 0.16f * (fractal(0.0f, v, 1, 24, 3, seed + 20) - 0.5f) +
                       0.05f * (hash01(0, y, seed + 21) - 0.5f);
    const float pebble = hash01(x, y, seed + 22);
    Rgb gravel = pebble > 0.8f ? Rgb{176, 168, 148} : pebble < 0.25f ? Rgb{116, 110, 96} : Rgb{148, 140, 120};
    gravel = lighten(gravel, 14.0f * (fractal(t, v, 2, 32, 2, seed + 23) - 0.5f));
    const Rgb green = grass(kVergeGrass, t, v, 4, 64, x, y, seed + 24);
    // Tufts creep into the gravel near the line.
    const float tuft = fractal(t, v, 8, 128, 2, seed + 25);
    const float mixToGrass = smoothstep(line - 0.06f, line + 0.04f, metres + 0.08f * (tuft - 0.5f));
    return lerp(gravel, green, mixToGrass);
}

// Mown grass: stripes along the road where the mower went up and down.
Rgb grassAt(float t, float v, int x, int y, uint32_t seed)
{
    const float stripe = std::sin(t * kPi * 4.0f);
    const Rgb base = lighten(kGrass, 7.0f * stripe);
    return grass(base, t, v, 4, 26, x, y, seed);
}

// Longer grass: darker tufts, dry patches and a few flowers.
Rgb roughAt(float t, float v, int x, int y, uint32_t seed)
{
    Rgb c = grass(kRough, t, v, 8, 64, x, y, seed);
    const float tufts = fractal(t, v, 32, 256, 2, seed + 30);
    c = lerp(c, Rgb{78, 122, 46}, 0.7f * smoothstep(0.5f, 0.75f, tufts));
    const float dry = fractal(t, v, 4, 32, 3, seed + 31);
    c = lerp(c, Rgb{146, 150, 82}, 0.45f * smoothstep(0.55f, 0.8f, dry));
    const float flower = hash01(x, y, seed + 32);
    if (flower > 0.994f) {
        c = Rgb{236, 214, 64};
    } else if (flower > 0.989f) {
        c = Rgb{238, 236, 222};
    }
    return c;
}

// A hay meadow: cut rows along the road, a rough margin next to the road, fading outward into
// the far ground's colours.
Rgb fieldAt(float t, float v, int x, int y, uint32_t seed)
{
    const float metres = t * kFieldWidthMetres;
    const Rgb meadow = grass(kMeadow, t, v, 8, 40, x, y, seed);
    // Windrows of cut grass every 2 m, 0.8 m wide, wandering a little.
    const float wander = 0.3f * (fractal(0.0f, v, 1, 20, 2, seed + 40) - 0.5f);
    const float phase = std::fmod(metres + wander + 1.0f, 2.0f) / 2.0f;
    const float row = smoothstep(0.2f, 0.4f, phase) * (1.0f - smoothstep(0.6f, 0.8f, phase));
    const Rgb hay = lighten(Rgb{166, 172, 92}, 30.0f * (hash01(x, y / 2, seed + 41) - 0.5f));
    Rgb c = lerp(meadow, hay, row * 0.75f);
    const float margin = 1.0f - smoothstep(1.0f, 1.8f, metres);
    c = lerp(c, roughAt(t, v, x, y, seed + 42), margin);
    const float outer = smoothstep(0.55f, 0.95f, t);
    return lerp(c, grass(farGroundJoin(), t, v, 8, 40, x, y, seed + 43), outer);
}

// --- sprites ---------------------------------------------------------------------------------------

struct Rgba {
    Rgb c;
    float a = 0;
};

// Paints a layer over the picture: `shade(x, y)` gives the colour at a point of the picture (y
// down, in pixels) and whether the layer covers it; each pixel takes 4 x 4 samples.
template <class F>
void paintLayer(Picture& p, F shade)
{
    constexpr int kSamples = 4;
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            Rgb sum;
            int covered = 0;
            for (int sy = 0; sy < kSamples; ++sy) {
                for (int sx = 0; sx < kSamples; ++sx) {
                    const float fx = float(x) + (float(sx) + 0.5f) / kSamples;
                    const float fy = float(y) + (float(sy) + 0.5f) / kSamples;
                    Rgb c;
                    if (shade(fx, fy, c)) {
                        sum = sum + c;
                        ++covered;
                    }
                }
            }
            if (covered == 0) {
                continue;
            }
            const float cover = float(covered) / float(kSamples * kSamples);
            const Rgb layer = sum * (1.0f / float(covered));
            const float below = alphaOf(p.at(x, y));
            const float alpha = cover + below * (1.0f - cover);
            const Rgb c = (layer * cover + unpack(p.at(x, y)) * (below * (1.0f - cover))) * (1.0f / alpha);
            p.at(x, y) = pack(c, alpha);
        }
    }
}

// The pixels nothing covers take the mean colour of the picture, so that filtering at the
// outline blends toward the tree's colours instead of black.
void fillClearPixels(Picture& p)
{
    Rgb sum;
    float weight = 0;
    for (uint32_t c : p.pixels) {
        sum = sum + unpack(c) * alphaOf(c);
        weight += alphaOf(c);
    }
    const uint32_t fill = pack(sum * (1.0f / std::max(weight, 1.0f)), 0.0f);
    for (uint32_t& c : p.pixels) {
        if ((c >> 24) == 0) {
            c = fill;
        }
    }
}

// A deterministic sequence of numbers 0..1 for placing the parts of a tree.
class Scatter {
public:
    explicit Scatter(uint32_t seed) : m_state(seed) {}
    float next()
    {
        m_state = m_state * 1664525u + 1013904223u;
        return float(m_state >> 8) / float(1u << 24);
    }
    float between(float a, float b) { return a + (b - a) * next(); }

private:
    uint32_t m_state;
};

// A leaf cluster: a sphere of leaves seen from the front.
struct Cluster {
    float x, y, r;
};

// A crown of clusters lit from the upper left: each sample takes the nearest surface of the
// clusters covering it, shaded by its sphere's normal, with leaf grain; a ragged outline.
struct Crown {
    std::vector<Cluster> clusters;
    Rgb dark, light;
    float centreX, centreY, spread; // for the shade deeper inside the crown
    uint32_t seed;

    bool shade(float x, float y, Rgb& out) const
    {
        float bestDepth = -1.0f;
        const Cluster* best = nullptr;
        const float leaves = 0.12f * (valueNoise(x / 3.0f, y / 3.0f, 4096, 4096, seed) - 0.5f);
        for (const Cluster& c : clusters) {
            const float dx = x - c.x, dy = y - c.y;
            const float d2 = dx * dx + dy * dy;
            if (d2 >= c.r * c.r * 1.5f) {
                continue; // beyond the most ragged outline
            }
            // Ragged edge: the radius varies with the angle and with fine leaf noise.
            const float rag = 1.0f + 0.10f * std::sin(std::atan2(dy, dx) * 7.0f + c.x) + leaves;
            const float r = c.r * rag;
            if (d2 >= r * r) {
                continue;
            }
            const float depth = std::sqrt(r * r - d2) + c.r * 0.6f; // bigger clusters stand forward
            if (depth > bestDepth) {
                bestDepth = depth;
                best = &c;
            }
        }
        if (!best) {
            return false;
        }
        const float nx = (x - best->x) / best->r, ny = (y - best->y) / best->r;
        const float nz = std::sqrt(std::max(0.0f, 1.0f - nx * nx - ny * ny));
        const float lit = std::clamp(-0.55f * nx - 0.6f * ny + 0.58f * nz, 0.0f, 1.0f);
        const float inside = std::hypot((x - centreX) / spread, (y - centreY) / spread);
        float t = 0.15f + 0.85f * lit - 0.25f * std::max(0.0f, 0.8f - inside);
        t += 0.35f * (valueNoise(x / 2.2f, y / 2.2f, 4096, 4096, seed + 1) - 0.5f);
        out = lerp(dark, light, std::clamp(t, 0.0f, 1.0f));
        return true;
    }
};

// Clusters scattered over an ellipse, the larger ones toward its middle.
std::vector<Cluster> scatterClusters(Scatter& s, int count, float cx, float cy, float rx, float ry, float rMin, float rMax)
{
    std::vector<Cluster> out;
    for (int i = 0; i < count; ++i) {
        const float a = s.between(0, 2 * kPi), d = std::sqrt(s.next());
        const float r = rMax - (rMax - rMin) * d;
        out.push_back({cx + std::cos(a) * d * (rx - r), cy + std::sin(a) * d * (ry - r), r * s.between(0.85f, 1.1f)});
    }
    return out;
}

// A trunk from (x, bottom) up to `top`, `w0` wide at the bottom and `w1` at the top, shaded round
// with vertical bark.
struct Trunk {
    float x, bottom, top, w0, w1;
    Rgb bark, barkLight;
    bool birch = false;
    uint32_t seed;

    bool shade(float px, float py, Rgb& out) const
    {
        if (py < top || py > bottom) {
            return false;
        }
        const float t = (bottom - py) / (bottom - top);
        const float half = (w0 + (w1 - w0) * t) / 2.0f;
        const float across = (px - x) / half;
        if (std::fabs(across) >= 1.0f) {
            return false;
        }
        const float round = 0.35f + 0.65f * std::clamp(0.8f - 0.7f * across - 0.3f * across * across, 0.0f, 1.0f);
        const float grain = valueNoise(px / 1.5f, py / 8.0f, 4096, 4096, seed);
        Rgb c = lerp(bark, barkLight, std::clamp(round + 0.3f * (grain - 0.5f), 0.0f, 1.0f));
        if (birch && valueNoise(px / 3.0f, py / 2.5f, 4096, 4096, seed + 5) > 0.72f) {
            c = Rgb{40, 36, 34}; // the birch's dark bands
        }
        out = c;
        return true;
    }
};

// A branch from a to b, `w` wide, in the trunk's colours.
struct Branch {
    float x0, y0, x1, y1, w;
    Rgb colour;
    bool shade(float px, float py, Rgb& out) const
    {
        const float dx = x1 - x0, dy = y1 - y0;
        const float t = std::clamp(((px - x0) * dx + (py - y0) * dy) / (dx * dx + dy * dy), 0.0f, 1.0f);
        const float width = w * (1.0f - 0.5f * t);
        if (std::hypot(px - (x0 + t * dx), py - (y0 + t * dy)) >= width / 2.0f) {
            return false;
        }
        out = colour;
        return true;
    }
};

// A tree painted back to front: the trunk, its branches, the crown; clear around them.
Picture leafyTree(int width, int height, const Trunk& trunk, std::initializer_list<Branch> branches, const Crown& crown)
{
    Picture p = blankPicture(width, height);
    paintLayer(p, [&](float x, float y, Rgb& c) { return trunk.shade(x, y, c); });
    for (const Branch& b : branches) {
        paintLayer(p, [&](float x, float y, Rgb& c) { return b.shade(x, y, c); });
    }
    paintLayer(p, [&](float x, float y, Rgb& c) { return crown.shade(x, y, c); });
    fillClearPixels(p);
    return p;
}

Picture broadleafTree()
{
    Scatter s(11);
    Crown crown{scatterClusters(s, 46, 128, 98, 122, 92, 16, 36), {30, 70, 24}, {132, 184, 70}, 128, 98, 110, 3};
    // A few clusters hang lower on either side, leaving the trunk visible between them.
    for (const Cluster& c : {Cluster{70, 164, 22}, Cluster{186, 160, 24}, Cluster{100, 172, 16}, Cluster{160, 176, 15}}) {
        crown.clusters.push_back(c);
    }
    return leafyTree(256, 256, {128, 256, 120, 26, 12, {58, 42, 30}, {120, 96, 70}, false, 1},
                     {{128, 150, 84, 104, 9, {74, 56, 40}}, {128, 140, 178, 96, 8, {70, 52, 38}},
                      {127, 130, 120, 70, 7, {66, 50, 36}}},
                     crown);
}

Picture birchTree()
{
    Scatter s(23);
    // A tall, light crown of small clusters with gaps through which the trunk shows.
    Crown crown{scatterClusters(s, 80, 64, 108, 54, 100, 9, 18), {62, 104, 36}, {178, 206, 92}, 64, 108, 56, 4};
    crown.clusters.erase(std::remove_if(crown.clusters.begin(), crown.clusters.end(),
                                        [](const Cluster& c) { return std::fabs(c.x - 64) < 10 && c.y > 120 && c.r < 13; }),
                         crown.clusters.end());
    return leafyTree(128, 256, {64, 256, 40, 11, 5, {150, 148, 140}, {236, 234, 226}, true, 2},
                     {{64, 120, 34, 84, 4, {90, 84, 78}}, {64, 100, 96, 66, 4, {90, 84, 78}}}, crown);
}

Picture conifer()
{
    Picture p = blankPicture(128, 256);
    const Trunk trunk{64, 256, 200, 12, 8, {56, 38, 26}, {104, 78, 54}, false, 3};
    paintLayer(p, [&](float x, float y, Rgb& c) { return trunk.shade(x, y, c); });
    // Tiers of drooping branches under a pointed top: the outline widens down each tier.
    const float apex = 4, base = 230, halfBase = 60;
    const Rgb dark{18, 52, 34}, light{72, 120, 76};
    paintLayer(p, [&](float x, float y, Rgb& c) {
        if (y < apex || y > base) {
            return false;
        }
        const float along = (y - apex) / (base - apex);
        const float tierLength = 14.0f + 10.0f * along;
        const float inTier = std::fmod(y - apex, tierLength) / tierLength;
        const float ragged = 0.08f * (valueNoise(x / 3.0f, y / 3.0f, 4096, 4096, 5) - 0.5f);
        const float half = halfBase * along * (0.72f + 0.28f * inTier + ragged) + 1.0f;
        const float across = (x - 64.0f) / half;
        if (std::fabs(across) >= 1.0f) {
            return false;
        }
        float t = 0.55f - 0.4f * across - 0.35f * (1.0f - inTier) + 0.15f * (1.0f - along);
        t += 0.4f * (valueNoise(x / 2.0f, y / 2.0f, 4096, 4096, 6) - 0.5f);
        c = lerp(dark, light, std::clamp(t, 0.0f, 1.0f));
        return true;
    });
    fillClearPixels(p);
    return p;
}

Picture bush()
{
    Picture p = blankPicture(128, 64);
    Scatter s(37);
    // A low mound of leaf clusters, darker toward the ground; the clusters reach down past the
    // bottom row (the bush's foot is below the ground).
    Crown crown{{}, {34, 74, 26}, {128, 176, 66}, 64, 66, 44, 7};
    for (int i = 0; i < 40; ++i) {
        const float r = s.between(11, 18), x = s.between(30, 98);
        const float across = (x - 64.0f) / 56.0f;
        const float top = 62.0f - 46.0f * (1.0f - across * across);
        crown.clusters.push_back({x, s.between(top + r, 62.0f), r});
    }
    paintLayer(p, [&](float x, float y, Rgb& c) { return crown.shade(x, y, c); });
    fillClearPixels(p);
    return p;
}

// A soft shadow: black, its alpha `strength` in the middle fading to nothing at the outline;
// `shape` gives the distance from the centre (1 on the outline) of a point in -1..1.
template <class F>
Picture shadowPicture(int size, float strength, uint32_t seed, F shape)
{
    Picture p = blankPicture(size, size);
    const float inner = float(size) / 2.0f - 4.0f; // the outermost pixels stay clear
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const float sx = (float(x) + 0.5f - float(size) / 2.0f) / inner;
            const float sy = (float(y) + 0.5f - float(size) / 2.0f) / inner;
            const float ragged = 0.14f * (valueNoise(float(x) / 5.0f, float(y) / 5.0f, 64, 64, seed) - 0.5f);
            const float d = shape(sx, sy) + ragged;
            const float dapple = 0.85f + 0.3f * (valueNoise(float(x) / 3.0f, float(y) / 3.0f, 64, 64, seed + 1) - 0.5f);
            const float a = strength * dapple * (1.0f - smoothstep(0.6f, 0.92f, d));
            p.at(x, y) = pack({0, 0, 0}, std::clamp(a, 0.0f, 1.0f));
        }
    }
    return p;
}

// --- lettering -------------------------------------------------------------------------------------

// A road-sign panel: a white rim with rounded corners around the face colour.
Picture signPanel(Rgb face)
{
    Picture p = blankPicture(kSignWidth, kSignHeight);
    const float w = float(kSignWidth), h = float(kSignHeight);
    auto cornerDistance = [&](float x, float y, float inset, float radius) {
        const float cx = std::clamp(x, inset + radius, w - inset - radius);
        const float cy = std::clamp(y, inset + radius, h - inset - radius);
        return std::hypot(x - cx, y - cy) - radius;
    };
    const Rgb backing{150, 152, 156};
    for (int y = 0; y < kSignHeight; ++y) {
        for (int x = 0; x < kSignWidth; ++x) {
            const float fx = float(x) + 0.5f, fy = float(y) + 0.5f;
            Rgb c = backing;
            const float outer = cornerDistance(fx, fy, 1.5f, 10.0f);
            if (outer < 0) {
                c = Rgb{246, 246, 242};
                if (cornerDistance(fx, fy, 6.0f, 6.0f) < 0) {
                    c = lighten(face, 6.0f * (hash01(x, y, 77) - 0.5f));
                }
            }
            p.at(x, y) = pack(c);
        }
    }
    return p;
}

// A cyclist pictogram in a box `size` pixels high with its left at x.
void cyclist(Picture& p, float left, float top, float size, Rgb colour)
{
    const float s = size / 32.0f;
    struct Seg {
        float x0, y0, x1, y1, w;
    };
    const Seg parts[] = {{12, 22, 18, 22, 2.2f}, {18, 22, 16, 13, 2.2f}, {16, 13, 12, 22, 2.2f}, {16, 13, 25, 13, 2.2f},
                         {25, 13, 18, 22, 2.2f}, {25, 13, 27, 22, 2.2f}, {15, 12, 20, 5, 3.6f},  {20, 5, 25, 11, 2.6f},
                         {15, 12, 19, 17, 3.0f}, {19, 17, 18, 22, 2.6f}};
    paintLayer(p, [&](float x, float y, Rgb& c) {
        const float mx = (x - left) / s, my = (y - top) / s;
        bool in = std::fabs(std::hypot(mx - 7, my - 22) - 5.5f) < 1.3f || std::fabs(std::hypot(mx - 27, my - 22) - 5.5f) < 1.3f ||
                  std::hypot(mx - 22, my - 2.5f) < 2.6f;
        for (const Seg& g : parts) {
            const float dx = g.x1 - g.x0, dy = g.y1 - g.y0;
            const float t = std::clamp(((mx - g.x0) * dx + (my - g.y0) * dy) / (dx * dx + dy * dy), 0.0f, 1.0f);
            in = in || std::hypot(mx - (g.x0 + t * dx), my - (g.y0 + t * dy)) < g.w / 2.0f;
        }
        c = colour;
        return in;
    });
}

// --- the scene description -------------------------------------------------------------------------

struct TreeRecord {
    float width, height, widthAddMin, widthAddMax, heightAddMin, heightAddMax, variation, lateral;
    int kind;
    float shadowOffset, shadowLength;
    const char* what;
};

constexpr TreeRecord kTreeRecords[] = {
    {6.0f, 6.5f, 0.0f, 2.0f, 0.0f, 2.5f, 0.3f, 0.5f, 1, 0.9f, 0.6f, "broadleaf, large"},
    {4.5f, 5.0f, 0.0f, 1.5f, 0.0f, 1.5f, 0.3f, 0.4f, 1, 0.9f, 0.6f, "broadleaf, young"},
    {3.2f, 7.0f, 0.0f, 1.0f, 0.0f, 2.5f, 0.3f, 0.6f, 2, 0.8f, 0.5f, "birch"},
    {2.6f, 1.6f, 0.0f, 1.2f, 0.0f, 0.6f, 0.3f, 0.5f, 4, 1.0f, 0.7f, "bush"},
    {3.8f, 8.5f, 0.0f, 1.2f, 0.0f, 3.0f, 0.3f, 0.5f, 3, 0.7f, 0.5f, "conifer, tall"},
    {2.8f, 6.0f, 0.0f, 0.8f, 0.0f, 1.5f, 0.3f, 0.4f, 3, 0.7f, 0.5f, "conifer, young"},
    {2.6f, 5.5f, 0.0f, 0.8f, 0.0f, 1.5f, 0.3f, 0.5f, 2, 0.8f, 0.5f, "birch, young"},
    {3.4f, 2.0f, 0.0f, 1.2f, 0.0f, 0.6f, 0.3f, 0.6f, 4, 1.0f, 0.7f, "bush, large"},
};

struct TreeGroup {
    int first, last;
    const char* what;
};
constexpr TreeGroup kTreeGroups[] = {
    {0, 3, "broadleaf trees, birches and bushes"},
    {3, 7, "conifers with birches and bushes"},
    {0, 7, "all kinds mixed"},
    {3, 3, "a hedgerow of bushes"},
};

// The road's cross-section from left to right. The road's picture repeats every 16 m and each
// strip picture as often as its row says; the sizes above are drawn for these lengths.
struct ProfileRow {
    float offset;
    int count;
    float noiseMin, noiseMax, textureLength, uRight, shade;
    int trees;
};
constexpr ProfileRow kProfile[10] = {
    {-28.0f, 8, -4.0f, 4.0f, kFieldLengthMetres, 1.0f, 0.0f, 0},
    {-16.0f, 4, -2.0f, 2.0f, kFieldLengthMetres, 1.0f, 0.0f, 1},
    {-8.0f, 4, 0.0f, 0.01f, kRoughLengthMetres, 1.0f, 0.0f, 1},
    {-3.0f, 1, 0.0f, 0.01f, kGrassLengthMetres, 1.0f, 0.0f, 0},
    {-kHalfRoad, 1, 0.0f, 0.0f, kRoadLengthMetres, 1.0f, 0.25f, 0},
    {kHalfRoad, 1, 0.0f, 0.0f, kRoadLengthMetres, 1.0f, 0.25f, 0},
    {3.0f, 1, 0.0f, 0.01f, kGrassLengthMetres, 1.0f, 0.0f, 0},
    {8.0f, 4, 0.0f, 0.01f, kGrassLengthMetres, 1.0f, 0.0f, 1},
    {16.0f, 4, -2.0f, 2.0f, kRoughLengthMetres, 1.0f, 0.0f, 1},
    {28.0f, 8, -4.0f, 4.0f, kFieldLengthMetres, 1.0f, 0.0f, 0},
};

std::string format(const char* pattern, auto... values)
{
    char text[256];
    std::snprintf(text, sizeof text, pattern, values...);
    return text;
}

} // namespace

// --- the pictures ----------------------------------------------------------------------------------

Picture roadPicture()
{
    const uint32_t seed = 100;
    return paintPicture(kRoadWidth, kRoadLength, [&](float u, float v, int x, int y) {
        const float along = v * kRoadLengthMetres;
        Rgb c = asphalt(u * kRoadWidthMetres, along, kRoadLengthMetres, x, y, seed);
        const auto [x0, x1] = columnMetres(x, kRoadWidth);
        // A dashed centre line, 12 cm wide: 3 m of paint, 5 m of gap, twice in the picture's 16 m.
        const float dash = std::fmod(along, 8.0f) >= 1.0f && std::fmod(along, 8.0f) < 4.0f ? 1.0f : 0.0f;
        const float paint = edgeLines(x0, x1) + dash * overlap(x0, x1, kHalfRoad - 0.06f, kHalfRoad + 0.06f);
        return paintOver(c, paint, u, v, x, y, seed);
    });
}

Picture stripPicture(Strip strip, bool left)
{
    const int n = int(strip);
    const uint32_t seed = 200u + uint32_t(n) * 10u + (left ? 5u : 0u);
    const int width = strip == Strip::Verge ? kVergeWidth : kStripWidth;
    return paintPicture(width, kStripLength, [&](float u, float v, int x, int y) {
        // t from the road outward; the left verge lies the other way round in its picture.
        const bool mirrored = left && strip == Strip::Verge;
        const float t = mirrored ? 1.0f - u : u;
        const int tx = mirrored ? width - 1 - x : x;
        Rgb own;
        switch (strip) {
        case Strip::Verge: own = vergeAt(t, v, tx, y, seed); break;
        case Strip::Grass: own = grassAt(t, v, tx, y, seed); break;
        case Strip::Rough: own = roughAt(t, v, tx, y, seed); break;
        case Strip::Field: own = fieldAt(t, v, tx, y, seed); break;
        }
        const float grain = 10.0f * (hash01(tx, y, seed + 99) - 0.5f);
        return joinSides(own, t, n, grain, width);
    });
}

Picture startPicture()
{
    const uint32_t seed = 300;
    // The block ends at the start line (distance 0): the line is at the top, and behind it a box
    // for each of the two riders, centred on their lanes 0.78 m either side of the middle.
    return paintPicture(kBlockSize, kBlockSize, [&](float u, float v, int x, int y) {
        const float along = (1.0f - v) * kStartMetres; // metres from the block's beginning
        Rgb c = asphalt(u * kRoadWidthMetres, v * kStartMetres, kStartMetres, x, y, seed);
        const auto [x0, x1] = columnMetres(x, kBlockSize);
        const float rowMetres = kStartMetres / float(kBlockSize);
        const float a0 = along - rowMetres / 2, a1 = along + rowMetres / 2;
        float paint = edgeLines(x0, x1);
        paint += overlap(a0, a1, kStartMetres - 0.6f, kStartMetres - 0.1f) * overlap(x0, x1, 0.1f, kRoadWidthMetres - 0.1f);
        for (float lane : {kHalfRoad - 0.78f, kHalfRoad + 0.78f}) {
            const float l = lane - 0.45f, r = lane + 0.45f, back = 0.9f, front = kStartMetres - 0.75f;
            const float across = overlap(x0, x1, l, r);
            const float sides = overlap(x0, x1, l, l + 0.08f) + overlap(x0, x1, r - 0.08f, r);
            paint += sides * overlap(a0, a1, back, front) + across * overlap(a0, a1, back, back + 0.08f);
        }
        return paintOver(c, std::min(paint, 1.0f), u, v, x, y, seed);
    });
}

Picture finishPicture()
{
    const uint32_t seed = 310;
    // The finish line is where the block begins (the course's length): the bottom of the picture.
    // A chequered band of three rows of 16-pixel squares (44 cm), white lines either side of it.
    return paintPicture(kBlockSize, kBlockSize, [&](float u, float v, int x, int y) {
        Rgb c = asphalt(u * kRoadWidthMetres, v * kFinishMetres, kFinishMetres, x, y, seed);
        const auto [x0, x1] = columnMetres(x, kBlockSize);
        if (y >= kFinishBandTop && y < kFinishBandTop + 3 * kChequer) {
            const bool dark = ((x / kChequer) + (y - kFinishBandTop) / kChequer) % 2 == 0;
            return lighten(dark ? kChequerDark : kPaint, 10.0f * (hash01(x, y, seed + 3) - 0.5f));
        }
        const bool line = (y >= kFinishBandTop - 4 && y < kFinishBandTop - 1) ||
                          (y >= kFinishBandTop + 3 * kChequer + 1 && y < kFinishBandTop + 3 * kChequer + 4);
        return paintOver(c, std::min(1.0f, edgeLines(x0, x1) + (line ? 1.0f : 0.0f)), u, v, x, y, seed);
    });
}

Picture overrunPicture()
{
    const uint32_t seed = 320;
    // Run-off markings: yellow chevrons pointing along the road, 0.3 m wide every 0.8 m.
    return paintPicture(kBlockSize, kBlockSize, [&](float u, float v, int x, int y) {
        const float across = u * kRoadWidthMetres, along = (1.0f - v) * kOverrunMetres;
        Rgb c = asphalt(across, v * kOverrunMetres, kOverrunMetres, x, y, seed);
        const auto [x0, x1] = columnMetres(x, kBlockSize);
        const float phase = std::fmod(along - std::fabs(across - kHalfRoad) * 0.6f + 8.0f, 0.8f);
        const bool inside = across > 0.3f && across < kRoadWidthMetres - 0.3f;
        if (inside && phase < 0.3f) {
            c = lerp(c, kRunOffYellow, 0.85f + 0.15f * hash01(x, y, seed + 5));
        }
        return paintOver(c, edgeLines(x0, x1), u, v, x, y, seed);
    });
}

Picture treePicture(int kind)
{
    switch (kind) {
    case 1: return broadleafTree();
    case 2: return birchTree();
    case 3: return conifer();
    default: return bush();
    }
}

Picture treeShadowPicture(int kind)
{
    switch (kind) {
    case 1: // a lumpy round crown
        return shadowPicture(64, 0.62f, 51, [](float x, float y) {
            return std::hypot(x, y) * (1.0f + 0.06f * std::sin(std::atan2(y, x) * 5.0f));
        });
    case 2: // a light, dappled oval
        return shadowPicture(64, 0.45f, 52, [](float x, float y) { return std::hypot(x * 1.15f, y); });
    case 3: // the conifer's narrow, pointed shadow, the same either way round
        return shadowPicture(64, 0.62f, 53, [](float x, float y) {
            const float diamond = std::fabs(x) + std::fabs(y), round = std::hypot(x, y);
            return 0.6f * diamond + 0.4f * round * 1.08f;
        });
    default: // the bush: a dense round shadow
        return shadowPicture(64, 0.7f, 54, [](float x, float y) { return std::hypot(x, y); });
    }
}

Picture welcomeSign()
{
    // A brown information board: white lettering over a line of hills.
    Picture p = signPanel({112, 62, 34});
    const uint32_t white = pack({246, 246, 242});
    draw::blockTextCentred(p, "WELCOME TO", 14, 2, white);
    draw::blockTextCentred(p, "DYNAVOR 3D", 34, 4, white);
    draw::blockTextCentred(p, "ENJOY THE RIDE", 72, 2, white);
    paintLayer(p, [](float x, float y, Rgb& c) {
        c = Rgb{246, 246, 242};
        const float hills = 106.0f - 5.0f * std::sin(x / 22.0f) - 3.0f * std::sin(x / 9.0f + 1.0f);
        return x > 16 && x < 240 && y > hills && y < 114;
    });
    return p;
}

Picture distanceSign()
{
    // A green route board: the cycle-route pictogram and two distances ahead.
    Picture p = signPanel({16, 100, 58});
    const uint32_t white = pack({246, 246, 242});
    cyclist(p, 16, 12, 30, {246, 246, 242});
    draw::blockText(p, "CYCLE ROUTE", 62, 22, 2, white);
    draw::blockText(p, "SUMMIT", 20, 58, 3, white);
    draw::blockText(p, "5 KM", 236 - draw::blockTextWidth("5 KM", 3), 58, 3, white);
    draw::blockText(p, "VALLEY", 20, 90, 3, white);
    draw::blockText(p, "12 KM", 236 - draw::blockTextWidth("12 KM", 3), 90, 3, white);
    return p;
}

std::string sceneDescription()
{
    std::string s;
    s += "# The landscape \"standard\": a country road through meadows and fields.\n"
         "# Lines beginning with '#' or ';' are comments.\n"
         "\n"
         "# The road and its side strips, from the road outward (left and right).\n"
         "TEX_ROAD Road.tga\n"
         "TEX_EDGE_1_L VergeL.tga\n"
         "TEX_EDGE_1_R VergeR.tga\n"
         "TEX_EDGE_2_L GrassL.tga\n"
         "TEX_EDGE_2_R GrassR.tga\n"
         "TEX_EDGE_3_L RoughL.tga\n"
         "TEX_EDGE_3_R RoughR.tga\n"
         "TEX_EDGE_4_L FieldL.tga\n"
         "TEX_EDGE_4_R FieldR.tga\n"
         "# The cross-section below has no fifth strip; these are kept for one that has.\n"
         "TEX_EDGE_5_L RoughL.tga\n"
         "TEX_EDGE_5_R RoughR.tga\n"
         "\n"
         "# The start, finish and run-out blocks.\n"
         "TEX_START StartLine.tga\n"
         "TEX_FINISH FinishLine.tga\n"
         "TEX_OVERRUN Overrun.tga\n"
         "\n"
         "# Trees: two broadleaf kinds, a conifer and a bush, each with its shadow.\n";
    for (int k = 1; k <= 4; ++k) {
        s += format("TEX_TREE%d Tree%d.tga\n", k, k);
        s += format("TEX_TREE%d_SHADOW Shadow%d.tga\n", k, k);
    }
    s += "\n"
         "# The far ground and the panorama around the horizon.\n"
         "TEX_FAR_GROUND FarGround.tga\n";
    for (int k = 1; k <= 4; ++k) {
        s += format("TEX_BACK_%d Back%d.tga\n", k, k);
    }
    const uint32_t sky = kPanoramaSky;
    s += "\n"
         "# Trees per 100 m of road, drawn at random between the two, and at most per leg.\n"
         "VAL_TREES_PER_100_MIN 2\n"
         "VAL_TREES_PER_100_MAX 8\n"
         "max_trees_per_section: 40\n"
         "\n"
         "# The sky above the panorama, and the metres of ground one far-ground picture covers.\n";
    s += format("sky_color: %u, %u, %u\n", (sky >> 16) & 0xFF, (sky >> 8) & 0xFF, sky & 0xFF);
    s += "texuv: 20.0, 20.0\n"
         "\n"
         "# Trees: width, height (m), width added (from, to), height added (from, to), size variation,\n"
         "# place across the strip, unused, kind (1-4), shadow width and length (as parts of the tree's).\n";
    for (const TreeRecord& t : kTreeRecords) {
        s += format("# %s\n%.1f, %.1f, %.1f, %.1f, %.1f, %.1f, %.1f, %.1f, 0.0, %d, %.1f, %.1f\n", t.what, t.width,
                    t.height, t.widthAddMin, t.widthAddMax, t.heightAddMin, t.heightAddMax, t.variation, t.lateral, t.kind,
                    t.shadowOffset, t.shadowLength);
    }
    s += "\n"
         "# Groups of the trees above (first and last, counted from 0); each leg takes its trees from one.\n";
    for (const TreeGroup& g : kTreeGroups) {
        s += format("# %s\n%d, %d\n", g.what, g.first, g.last);
    }
    s += "\n"
         "# The road's cross-section, left to right: offset (m), count, height noise from and to (m),\n"
         "# metres per picture along the road, u at the right-hand outer side, shade, trees (0 or 1).\n"
         "strip information:\n";
    for (const ProfileRow& r : kProfile) {
        s += format("%.2f, %d, %.2f, %.2f, %.1f, %.1f, %.2f, %d\n", r.offset, r.count, r.noiseMin, r.noiseMax,
                    r.textureLength, r.uRight, r.shade, r.trees);
    }
    return s;
}

bool writeSceneryMedia(const std::string& folder, std::vector<std::string>* written, std::string* error)
{
    auto fail = [&](const std::string& what) {
        if (error) {
            *error = "cannot write " + what;
        }
        return false;
    };
    auto note = [&](const std::string& path) {
        if (written) {
            written->push_back(path);
        }
        return true;
    };
    auto bmp = [&](const std::string& path, const Picture& p) {
        return ::writeBmp(path, p.width, p.height, p.pixels.data()) ? note(path) : fail(path);
    };
    auto dds = [&](const std::string& path, const Picture& p) { return writeDds(path, p) ? note(path) : fail(path); };

    const std::string standard = platform::sys::joinPath(folder, "standard");
    auto in = [&](const char* name) { return platform::sys::joinPath(standard, name); };
    const std::string scene = in("scene.txt");
    if (!platform::sys::writeFileAtomic(scene, sceneDescription())) {
        return fail(scene);
    }
    note(scene);
    const struct {
        const char* name;
        Picture (*make)();
    } blocks[] = {{"Road.bmp", roadPicture}, {"StartLine.bmp", startPicture}, {"FinishLine.bmp", finishPicture},
                  {"Overrun.bmp", overrunPicture}};
    for (const auto& b : blocks) {
        if (!bmp(in(b.name), b.make())) {
            return false;
        }
    }
    const struct {
        const char* name;
        Strip strip;
    } strips[] = {{"Verge", Strip::Verge}, {"Grass", Strip::Grass}, {"Rough", Strip::Rough}, {"Field", Strip::Field}};
    for (const auto& s : strips) {
        for (bool left : {true, false}) {
            const std::string name = std::string(s.name) + (left ? "L" : "R") + ".bmp";
            if (!bmp(platform::sys::joinPath(standard, name), stripPicture(s.strip, left))) {
                return false;
            }
        }
    }
    for (int k = 1; k <= 4; ++k) {
        if (!dds(platform::sys::joinPath(standard, format("Tree%d.dds", k)), treePicture(k)) ||
            !dds(platform::sys::joinPath(standard, format("Shadow%d.dds", k)), treeShadowPicture(k))) {
            return false;
        }
    }
    const std::string signs = platform::sys::joinPath(folder, "signs");
    if (!platform::sys::makeDirectory(signs)) {
        return fail(signs);
    }
    return bmp(platform::sys::joinPath(signs, "Sign1.bmp"), welcomeSign()) &&
           bmp(platform::sys::joinPath(signs, "Sign2.bmp"), distanceSign());
}

} // namespace mediagen
