/*
 * Models a rider on a bike as capsules in metres, ray-casts them into small pictures of material
 * and shade, and turns those into palette indices, run-coded sheets and fall-back images. For a
 * sheet, riderModel feeds renderPicture, whose packed pixels toIndices looks up in the
 * PaletteLayout made from the same style, and encodePicture appends the result to the file's data.
 * The palette written and the indices coded must come from the same layout, or the colours land on
 * the wrong parts. The shadows are drawn separately from flat ellipses, but use the same crank
 * angle as the model so that the legs keep step. writeRiderMedia runs it all and stops at the
 * first file that fails.
 */
#include "mediagen/media/riders.h"

#include "platform/sys/files.h"
#include "scene/ridersheet.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace mediagen {
namespace {

namespace rs = ridersheet;

constexpr float kPi = std::numbers::pi_v<float>;

struct V3 {
    float x = 0, y = 0, z = 0;
};
V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator*(V3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
float dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// A zero vector comes back unchanged instead of dividing by zero. joint can meet that case when
// the bend direction lies along the limb, and the joint then stays on the straight line.
V3 unit(V3 a)
{
    float l = std::sqrt(dot(a, a));
    return l > 0 ? a * (1.0f / l) : a;
}

// What each part of the figure is made of; each material has its own run of shades.
enum Material { Skin, Jersey, Shorts, Hair, Helmet, Shoe, Frame, Tyre, Metal, kMaterialCount };
// Shades per material, in the order of the enum, 43 in all. A count must be at least 2, because
// paletteLayout divides by count - 1, and at most 16, because a rendered pixel packs material x 16
// + shade.
constexpr int kShades[kMaterialCount] = {6, 8, 5, 4, 5, 3, 5, 3, 4};
constexpr uint32_t kSkinBase = 0xFFE8B48C;
constexpr uint32_t kHairBase = 0xFF5A3A22;
constexpr uint32_t kShoeBase = 0xFFEEEEEE;
constexpr uint32_t kTyreBase = 0xFF2A2A2A;
constexpr uint32_t kMetalBase = 0xFFB0B4B8;

// A round-ended tube (a sphere when both ends are the same point).
struct Capsule {
    // The ends start in the model's space and are moved into view space by renderPicture; the
    // radius needs no change, as the view only turns and mirrors.
    V3 a, b;
    float r;
    Material m;
};

// Metres per pixel up and across. With the program's default figure size (0.355 x 1.009 world
// units for 64 x 128 pixels) a picture spans 1.65 m up and keeps the rider's proportions.
constexpr float kMetresUp = 1.65f / rs::kPictureHeight;
// Pixels are not square: 1.65 / 128 = 0.01289 m up, times 0.00555 / 0.00788 = 0.704, gives about
// 0.00908 m across, so the 64 columns span about 0.58 m.
constexpr float kMetresAcross = kMetresUp * (0.3552f / rs::kPictureWidth) / (1.0091f / rs::kPictureHeight);

// The knee (or elbow) of a limb from `root` to `end` with the two lengths, bent toward `bend`.
V3 joint(V3 root, V3 end, float upper, float lower, V3 bend)
{
    V3 d = end - root;
    // The clamp keeps the triangle possible: a target too far away or too near is treated as just
    // within reach, so the limb is almost straight or folded instead of giving a cosine outside
    // -1..1.
    float length = std::clamp(std::sqrt(dot(d, d)), std::fabs(upper - lower) + 1e-3f, upper + lower - 1e-3f);
    V3 dn = unit(d);
    // Law of cosines for the angle at the root. With the right foot at the top, hip to ankle is
    // 0.517 m, so cosA = (0.2025 + 0.2675 - 0.1936) / (0.9 x 0.517) = 0.59 and the thigh leaves
    // that line by about 54 degrees.
    float cosA = (upper * upper + length * length - lower * lower) / (2 * upper * length);
    float sinA = std::sqrt(std::max(0.0f, 1 - cosA * cosA));
    // Only the part of bend at right angles to the limb is kept, so the upper length stays exact
    // whatever bend is passed.
    V3 perp = unit(bend - dn * dot(bend, dn));
    return root + (dn * cosA + perp * sinA) * upper;
}

// Tubes from a to b split at a fraction into two materials.
void limb(std::vector<Capsule>& parts, V3 a, V3 b, float split, float r0, Material m0, float r1, Material m1)
{
    // Both tubes end at the same point, so their round ends overlap and no gap opens where the
    // material changes.
    V3 mid = a + (b - a) * split;
    parts.push_back({a, mid, r0, m0});
    parts.push_back({mid, b, r1, m1});
}

void ring(std::vector<Capsule>& parts, V3 centre, float radius, float x, int segments, float r, Material m)
{
    for (int i = 0; i < segments; ++i) {
        float a0 = 2 * kPi * float(i) / float(segments), a1 = 2 * kPi * float(i + 1) / float(segments);
        V3 p0{x, centre.y + radius * std::cos(a0), centre.z + radius * std::sin(a0)};
        V3 p1{x, centre.y + radius * std::cos(a1), centre.z + radius * std::sin(a1)};
        parts.push_back({p0, p1, r, m});
    }
}

// The rider and the bike at one pedal position, in metres: x across (the rider's left is +x),
// y up from the ground, z forward, the bike centred on x = 0 and z = 0.
std::vector<Capsule> riderModel(const RiderSheetStyle& style, int pedalFrame)
{
    std::vector<Capsule> parts;
    const V3 bb{0, 0.27f, -0.06f};
    const V3 rearAxle{0, 0.34f, -0.5f}, frontAxle{0, 0.34f, 0.5f};
    const V3 seatCluster{0, 0.86f, -0.2f}, headTop{0, 0.86f, 0.36f}, headBottom{0, 0.7f, 0.4f};

    // Wheels, cranks and frame.
    for (V3 axle : {rearAxle, frontAxle}) {
        ring(parts, axle, 0.335f, 0, 20, 0.016f, Tyre);
        ring(parts, axle, 0.3f, 0, 20, 0.01f, Metal);
        parts.push_back({axle + V3{-0.05f, 0, 0}, axle + V3{0.05f, 0, 0}, 0.02f, Metal});
    }
    ring(parts, bb, 0.1f, -0.06f, 16, 0.008f, Metal); // chainring on the rider's right
    parts.push_back({bb, seatCluster, 0.018f, Frame});
    parts.push_back({seatCluster, headTop, 0.018f, Frame});
    parts.push_back({bb, headBottom, 0.022f, Frame});
    parts.push_back({headBottom, headTop, 0.02f, Frame});
    for (float side : {-1.0f, 1.0f}) {
        V3 rear = rearAxle + V3{side * 0.06f, 0, 0};
        parts.push_back({bb, rear, 0.012f, Frame});
        parts.push_back({seatCluster, rear, 0.011f, Frame});
        parts.push_back({headBottom, frontAxle + V3{side * 0.05f, 0, 0}, 0.014f, Frame});
        parts.push_back({{side * 0.21f, 0.9f, 0.44f}, {side * 0.21f, 0.8f, 0.4f}, 0.014f, Shorts}); // drops
    }
    parts.push_back({seatCluster, {0, 0.95f, -0.23f}, 0.014f, Metal});
    parts.push_back({{0, 0.975f, -0.31f}, {0, 0.975f, -0.15f}, 0.03f, Shorts}); // saddle
    parts.push_back({headTop, {0, 0.9f, 0.44f}, 0.016f, Metal});                // stem
    parts.push_back({{-0.21f, 0.9f, 0.44f}, {0.21f, 0.9f, 0.44f}, 0.014f, Shorts}); // bar

    // Legs: the crank turns forward as the pedal frame counts down.
    const float crank = -2 * kPi * float(pedalFrame) / rs::kPedalFrames;
    for (float side : {-1.0f, 1.0f}) {
        // The left crank is half a turn from the right one.
        float angle = crank + (side > 0 ? kPi : 0.0f);
        V3 pedal{side * 0.115f, bb.y + 0.17f * std::cos(angle), bb.z + 0.17f * std::sin(angle)};
        parts.push_back({bb + V3{side * 0.06f, 0, 0}, pedal, 0.013f, Metal});
        parts.push_back({pedal + V3{-0.025f, 0, 0}, pedal + V3{0.025f, 0, 0}, 0.015f, Metal});
        V3 hip{side * 0.09f, 1.0f, -0.24f};
        V3 ankle = pedal + V3{0, 0.06f, -0.05f};
        // The knee bends forward. The ankle follows the pedal, so only the hip is fixed and the
        // joint is solved anew for each frame.
        V3 knee = joint(hip, ankle, 0.45f, 0.44f, {0, 0, 1});
        limb(parts, hip, knee, 0.6f, 0.075f, Shorts, 0.066f, Skin);
        parts.push_back({knee, ankle, 0.05f, Skin});
        parts.push_back({ankle, pedal + V3{0, 0, 0.09f}, 0.04f, Shoe});
    }

    // Body, arms and head.
    const float shoulders = style.female ? 0.12f : 0.14f;
    parts.push_back({{-0.08f, 1.02f, -0.24f}, {0.08f, 1.02f, -0.24f}, 0.1f, Shorts});
    parts.push_back({{0, 1.05f, -0.2f}, {0, 1.33f, 0.1f}, 0.13f, Jersey});
    parts.push_back({{-shoulders, 1.34f, 0.1f}, {shoulders, 1.34f, 0.1f}, 0.075f, Jersey});
    parts.push_back({{0, 1.36f, 0.12f}, {0, 1.44f, 0.2f}, 0.045f, Skin});
    parts.push_back({{0, 1.48f, 0.23f}, {0, 1.48f, 0.23f}, 0.095f, Skin});
    // The helmet is a slightly larger sphere, higher and further back than the head, so the depth
    // test shows it on top and behind while the face stays skin. Its top, 1.515 + 0.105 = 1.62 m,
    // is the model's highest point and must stay under the 1.65 m a picture spans.
    parts.push_back({{0, 1.515f, 0.21f}, {0, 1.515f, 0.21f}, 0.105f, Helmet});
    if (style.female) {
        parts.push_back({{0, 1.47f, 0.12f}, {0, 1.36f, 0.07f}, 0.035f, Hair});
    }
    for (float side : {-1.0f, 1.0f}) {
        V3 shoulder{side * (shoulders + 0.02f), 1.33f, 0.1f};
        V3 hand{side * 0.2f, 0.93f, 0.45f};
        // Elbows are pushed outward, down and back, mirrored by side.
        V3 elbow = joint(shoulder, hand, 0.29f, 0.28f, {side * 0.5f, -0.3f, -0.6f});
        limb(parts, shoulder, elbow, 0.45f, 0.05f, Jersey, 0.042f, Skin);
        parts.push_back({elbow, hand, 0.038f, Skin});
        parts.push_back({hand, hand, 0.04f, Skin});
    }
    return parts;
}

// The distance along a ray from `origin` in direction `dir` (unit) to a capsule, or -1.
float hitCapsule(V3 origin, V3 dir, const Capsule& c)
{
    // The nearer root of the ray and sphere equation. It needs dir to be a unit vector, since the
    // squared term is taken as 1.
    auto sphere = [&](V3 centre) {
        V3 oc = origin - centre;
        float b = dot(dir, oc), h = b * b - (dot(oc, oc) - c.r * c.r);
        return h >= 0 ? -b - std::sqrt(h) : -1.0f;
    };
    V3 ba = c.b - c.a, oa = origin - c.a;
    float baba = dot(ba, ba);
    // A point capsule, such as the head or a hand, has no axis to project on and is just a sphere.
    if (baba < 1e-10f) {
        return sphere(c.a);
    }
    float bard = dot(ba, dir), baoa = dot(ba, oa), rdoa = dot(dir, oa), oaoa = dot(oa, oa);
    // This is zero when the ray runs along the tube. The side equation divides by it, so that case
    // goes to the two end spheres below.
    float a = baba - bard * bard;
    if (a > 1e-10f) {
        float b = baba * rdoa - baoa * bard, k = baba * oaoa - baoa * baoa - c.r * c.r * baba;
        float h = b * b - a * k;
        // A ray that misses the endless cylinder also misses the round ends, which have the same
        // radius and lie within it.
        if (h < 0) {
            return -1.0f;
        }
        float t = (-b - std::sqrt(h)) / a;
        // Where the hit lies along the axis, scaled by the squared length: 0 is end a, baba is end
        // b. Outside that range the cylinder hit is beyond the tube, so the sphere at that end
        // decides.
        float y = baoa + t * bard;
        if (y > 0 && y < baba) {
            return t;
        }
        return sphere(y <= 0 ? c.a : c.b);
    }
    float t0 = sphere(c.a), t1 = sphere(c.b);
    if (t0 < 0) return t1;
    if (t1 < 0) return t0;
    return std::min(t0, t1);
}

V3 capsuleNormal(V3 p, const Capsule& c)
{
    V3 ba = c.b - c.a;
    float baba = dot(ba, ba);
    // The clamp picks the nearest point on the axis, so one formula serves the side and both round
    // ends.
    float h = baba > 1e-10f ? std::clamp(dot(p - c.a, ba) / baba, 0.0f, 1.0f) : 0.0f;
    return unit(p - (c.a + ba * h));
}

// What a picture shows at each pixel: -1 nothing, else material x 16 + shade.
std::vector<int> renderPicture(const RiderSheetStyle& style, int pedalFrame, int viewBucket)
{
    // A bucket covers 1/32 rad of the angle between heading and view; the pictures turn 1.6 times as
    // far, so the outer buckets (which also stand for every wider angle) show more of the side.
    const float turn = 1.6f * float(rs::kViewBuckets / 2 - 1 - viewBucket) / 32.0f;
    // Bucket kViewBuckets / 2 - 1 gives turn 0, a view straight from behind; the next bucket gives
    // -1.6 / 32 = -0.05 rad.
    const V3 right{std::cos(turn), 0, std::sin(turn)};    // the camera's x (shown on the left)
    const V3 forward{-std::sin(turn), 0, std::cos(turn)}; // from the camera into the picture
    // Negating x puts the rider's left, +x, in the left columns. The new z is the distance into
    // the picture, which the depth test compares.
    auto toView = [&](V3 p) { return V3{-dot(p, right), p.y, dot(p, forward)}; };

    std::vector<Capsule> parts = riderModel(style, pedalFrame);
    for (Capsule& c : parts) {
        c.a = toView(c.a);
        c.b = toView(c.b);
    }
    // Given in view space, so the light stays with the camera, above and to the right, and does
    // not turn with the rider.
    const V3 light = unit({0.45f, 0.75f, -0.5f});
    const int w = rs::kPictureWidth, h = rs::kPictureHeight;
    std::vector<float> depth(size_t(w * h), 1e9f);
    std::vector<int> shown(size_t(w * h), -1);
    for (const Capsule& c : parts) {
        float x0 = std::min(c.a.x, c.b.x) - c.r, x1 = std::max(c.a.x, c.b.x) + c.r;
        float y0 = std::min(c.a.y, c.b.y) - c.r, y1 = std::max(c.a.y, c.b.y) + c.r;
        // The capsule's box in pixels, the inverse of the origin computed below, rounded outward
        // so that no edge pixel is lost. The limits to the picture crop what reaches past its
        // sides and keep the indices in range.
        int px0 = std::max(0, int(std::floor(x0 / kMetresAcross + w / 2.0f - 0.5f)));
        int px1 = std::min(w - 1, int(std::ceil(x1 / kMetresAcross + w / 2.0f - 0.5f)));
        int py0 = std::max(0, int(std::floor(h - y1 / kMetresUp - 0.5f)));
        int py1 = std::min(h - 1, int(std::ceil(h - y0 / kMetresUp - 0.5f)));
        for (int py = py0; py <= py1; ++py) {
            for (int px = px0; px <= px1; ++px) {
                // Rays are parallel and start at the pixel's centre, well in front of the model,
                // so a part's size does not depend on its depth. Row 0 is the top, and height 0 is
                // the bottom edge of the last row.
                V3 origin{(float(px) + 0.5f - w / 2.0f) * kMetresAcross, (float(h) - float(py) - 0.5f) * kMetresUp, -10};
                float t = hitCapsule(origin, {0, 0, 1}, c);
                size_t i = size_t(py * w + px);
                // On equal depth the capsule listed first in riderModel stays visible.
                if (t < 0 || t >= depth[i]) {
                    continue;
                }
                depth[i] = t;
                V3 n = capsuleNormal(origin + V3{0, 0, t}, c);
                float lit = 0.25f + 0.75f * std::max(0.0f, dot(n, light));
                // A jersey of 8 shades facing away from the light has lit 0.25 and gets shade 2;
                // facing it fully, 1.0 x 8 = 8 is cut to 7, the last entry.
                int shade = std::min(kShades[c.m] - 1, int(lit * float(kShades[c.m])));
                shown[i] = c.m * 16 + shade;
            }
        }
    }
    return shown;
}

// Where each material's shades sit in a style's palette.
struct PaletteLayout {
    uint8_t background = 0;
    // entries[m][s] is the palette index of shade s of material m, dark to bright.
    std::array<std::vector<uint8_t>, kMaterialCount> entries;
    // Entries no material takes keep the value 0, which is transparent; the background is one of
    // them.
    std::vector<uint32_t> colours = std::vector<uint32_t>(rs::kFileEntries, 0);
};

uint32_t scaled(uint32_t argb, float f)
{
    // Factors above 1 are allowed: 0xEE x 1.1 = 261.8 is cut to 255.
    auto ch = [&](int shift) { return uint32_t(std::clamp(float((argb >> shift) & 0xFF) * f, 0.0f, 255.0f)); };
    return 0xFF000000u | ch(16) << 16 | ch(8) << 8 | ch(0);
}

PaletteLayout paletteLayout(const RiderSheetStyle& style)
{
    PaletteLayout layout;
    layout.background = style.wide ? 0 : style.background;
    auto in = [](std::span<const uint8_t> list, int i) { return std::find(list.begin(), list.end(), i) != list.end(); };
    std::array<bool, rs::kFileEntries> taken{};
    // Reserved before anything is handed out, so that no drawn pixel can carry the background
    // index and be coded as empty.
    taken[layout.background] = true;
    // Hands out free entries in rising order until the material has its count. toIndices looks
    // shades up without a check, so a style must leave enough usable entries for every material.
    auto take = [&](Material m, auto usable) {
        for (int i = 0; i < rs::kFileEntries && int(layout.entries[m].size()) < kShades[m]; ++i) {
            if (!taken[size_t(i)] && usable(i)) {
                taken[size_t(i)] = true;
                layout.entries[m].push_back(uint8_t(i));
            }
        }
    };
    const auto jersey = style.jerseyEntries, skin = style.skinEntries;
    // Skin on entries only the skin tone changes, the jersey on entries only the jersey hue
    // changes, everything else on entries neither touches.
    take(Skin, [&](int i) { return in(skin, i) && !in(jersey, i); });
    // A style without recoloured entries has no jersey range, so the jersey draws from the same
    // general entries as the remaining materials and gets the lowest free ones.
    take(Jersey, [&](int i) { return jersey.empty() ? !in(skin, i) : in(jersey, i) && !in(skin, i); });
    for (int m = Shorts; m < kMaterialCount; ++m) {
        take(Material(m), [&](int i) { return !in(skin, i) && !in(jersey, i); });
    }
    const uint32_t base[kMaterialCount] = {kSkinBase,  style.jersey, style.shorts, kHairBase, style.helmet,
                                           kShoeBase,  style.frame,  kTyreBase,    kMetalBase};
    for (int m = 0; m < kMaterialCount; ++m) {
        for (size_t s = 0; s < layout.entries[size_t(m)].size(); ++s) {
            // Shades run evenly from 0.35 to 1.10 of the base colour; the three shoe shades use
            // 0.35, 0.725 and 1.10.
            float f = 0.35f + 0.75f * float(s) / float(kShades[m] - 1);
            layout.colours[layout.entries[size_t(m)][s]] = scaled(base[m], f);
        }
    }
    return layout;
}

std::vector<uint8_t> toIndices(const std::vector<int>& shown, const PaletteLayout& layout)
{
    std::vector<uint8_t> indices(shown.size(), layout.background);
    for (size_t i = 0; i < shown.size(); ++i) {
        if (shown[i] >= 0) {
            indices[i] = layout.entries[size_t(shown[i] / 16)][size_t(shown[i] % 16)];
        }
    }
    return indices;
}

void put16(std::string& out, uint16_t v)
{
    out += char(v & 0xFF);
    out += char(v >> 8);
}
void put32(std::string& out, uint32_t v)
{
    put16(out, uint16_t(v & 0xFFFF));
    put16(out, uint16_t(v >> 16));
}

// Rounds each channel to 5 bits and keeps alpha as one bit. 0xFF28A040 gives 5, 19 and 8, so
// 0x8000 + 0x1400 + 0x0260 + 8 = 0x9668.
uint16_t to1555(uint32_t argb)
{
    auto five = [&](int shift) { return uint16_t((((argb >> shift) & 0xFF) * 31 + 127) / 255); };
    return uint16_t(((argb >> 24) >= 0x80 ? 0x8000 : 0) | five(16) << 10 | five(8) << 5 | five(0));
}

// A shown picture coded as the figure decodes it: along the bottom row from the left, then up;
// background pixels as runs.
void encodePicture(const std::vector<uint8_t>& shown, uint8_t background, std::string& out)
{
    int run = 0;
    auto flush = [&] {
        while (run > 0) {
            // A byte above 128 stands for 128 + n background pixels, at most 127 of them; lower
            // bytes are palette indices. A run of 300 is written as 255, 255, 174, for 127 + 127 +
            // 46.
            int n = std::min(run, 255 - 128);
            out += char(128 + n);
            run -= n;
        }
    };
    // The run is not ended at a row's end, so one code may cover the end of a row and the start of
    // the one above.
    for (int y = rs::kPictureHeight - 1; y >= 0; --y) {
        for (int x = 0; x < rs::kPictureWidth; ++x) {
            uint8_t v = shown[size_t(y * rs::kPictureWidth + x)];
            if (v == background) {
                ++run;
            } else {
                flush();
                out += char(v);
            }
        }
    }
    // The trailing background is written too, so the codes of a picture add up to its full pixel
    // count.
    flush();
}

// A soft shape of alpha samples: the fraction of 4 x 4 sub-samples inside.
template <typename Inside>
float coverage(int x, int y, Inside inside)
{
    int n = 0;
    for (int sy = 0; sy < 4; ++sy) {
        for (int sx = 0; sx < 4; ++sx) {
            n += inside(float(x) + (float(sx) + 0.5f) / 4, float(y) + (float(sy) + 0.5f) / 4);
        }
    }
    return float(n) / 16.0f;
}

bool inEllipse(float x, float y, float cx, float cy, float rx, float ry)
{
    float dx = (x - cx) / rx, dy = (y - cy) / ry;
    return dx * dx + dy * dy <= 1;
}

// The shadow at a pedal frame, as alpha 0..1 per texel of 64 x 32, rows top first: the bike and
// rider cast toward the left of the picture, the wheels at the right end, the legs moving with
// the cranks.
std::vector<float> shadowAlpha(int pedalFrame)
{
    const float crank = -2 * kPi * float(pedalFrame) / rs::kPedalFrames;
    std::vector<float> alpha(size_t(rs::kShadowWidth * rs::kShadowHeight));
    for (int y = 0; y < rs::kShadowHeight; ++y) {
        for (int x = 0; x < rs::kShadowWidth; ++x) {
            alpha[size_t(y * rs::kShadowWidth + x)] = coverage(x, y, [&](float fx, float fy) {
                // The shapes are joined with "or", so overlaps do not get darker. The last two are
                // the legs, on opposite sides of x = 36 and swapping places over a turn.
                return inEllipse(fx, fy, 34, 29.5f, 26, 1.2f) ||                     // bike
                       inEllipse(fx, fy, 26, 23, 11, 3) ||                            // body
                       inEllipse(fx, fy, 12, 21.5f, 3, 2.6f) ||                       // head
                       inEllipse(fx, fy, 36 + 6 * std::cos(crank), 26.5f + 2 * std::sin(crank), 4, 1.8f) ||
                       inEllipse(fx, fy, 36 - 6 * std::cos(crank), 26.5f - 2 * std::sin(crank), 3.5f, 1.6f);
            });
        }
    }
    return alpha;
}

// riderFallback takes the red style by its position, so a row put before it would change that
// picture. Wide rows leave the background at 0, as paletteLayout uses 0 for them anyway.
constexpr RiderSheetStyle kStyles[] = {
    {"Tallgrn.sac", true, false, 0, 0, rs::kJerseyGreen, rs::kSkinMale, 0xFF28A040, 0xFF202024, 0xFFF0F0F0,
     0xFFB8BCC0},
    {"Tallfem.sac", false, true, 3, 0, rs::kJerseyFemale, rs::kSkinFemale, 0xFFD04890, 0xFF202024, 0xFFF0F0F0,
     0xFF40A0D0},
    {"Tallred.sac", false, false, 3, 0, {}, rs::kSkinMale, 0xFFC82828, 0xFF202024, 0xFFE0E0E0, 0xFF303034},
    {"Tallblu.sac", true, false, 0, 0xFF2050C8, {}, rs::kSkinMale, 0xFF2050C8, 0xFF202024, 0xFFE8E8E8, 0xFFD03030},
    {"Tallfem2.sac", false, true, 3, 0, {}, rs::kSkinMale, 0xFFE8C020, 0xFF202024, 0xFF303030, 0xFFE8E8E8},
};

} // namespace

std::span<const RiderSheetStyle> riderSheetStyles() { return kStyles; }

std::vector<uint8_t> riderPictureIndices(const RiderSheetStyle& style, int pedalFrame, int viewBucket)
{
    return toIndices(renderPicture(style, pedalFrame, viewBucket), paletteLayout(style));
}

std::vector<uint32_t> riderPalette(const RiderSheetStyle& style) { return paletteLayout(style).colours; }

std::string riderSheetFile(const RiderSheetStyle& style)
{
    const PaletteLayout layout = paletteLayout(style);
    std::string data;
    std::vector<uint32_t> offsets;
    for (int n = 0; n < rs::kPictures; ++n) {
        offsets.push_back(uint32_t(data.size()));
        // Pictures are ordered by view first, then pedal: number 25 is pedal frame 1 of view
        // bucket 1.
        encodePicture(toIndices(renderPicture(style, n % rs::kPedalFrames, n / rs::kPedalFrames), layout),
                      layout.background, data);
    }
    std::string out;
    if (style.wide) {
        // The first byte holds the layout mark here and the background index in the other layout.
        out += char(rs::kWideLayout);
        put32(out, style.fileJersey);
        for (uint32_t c : layout.colours) {
            put32(out, c);
        }
    } else {
        out += char(layout.background);
        for (uint32_t c : layout.colours) {
            put16(out, to1555(c));
        }
    }
    // Offsets count from the start of the picture data, not of the file. The total size follows as
    // one more entry, so each picture ends where the next offset begins, the last one included.
    for (uint32_t offset : offsets) {
        put32(out, offset);
    }
    put32(out, uint32_t(data.size()));
    return out + data;
}

std::string riderShadowFile()
{
    std::string out;
    for (int slot = 0; slot < rs::kPedalFrames; ++slot) {
        for (float a : shadowAlpha(rs::kPedalFrames - 1 - slot)) { // frame p lies at (23 - p) x 4096
            // Alpha is the high byte and is stored second: a half-covered texel gives 110, so the
            // bytes are 00 6E. Full cover stops at 220, which leaves the shadow slightly
            // see-through.
            put16(out, uint16_t(uint16_t(std::lround(a * 220.0f)) << 8)); // black, alpha
        }
    }
    return out;
}

Picture riderFallback()
{
    RiderSheetStyle red = kStyles[2];
    const PaletteLayout layout = paletteLayout(red);
    // Pedal frame 0 in the bucket whose turn is 0, so the figure is seen straight from behind.
    const std::vector<uint8_t> shown = toIndices(renderPicture(red, 0, rs::kViewBuckets / 2 - 1), layout);
    Picture p{rs::kPictureWidth, rs::kPictureHeight, std::vector<uint32_t>(shown.size(), 0)};
    // Stored as the figure's pictures are: mirrored left to right, as the figure shows it mirrored.
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            uint8_t v = shown[size_t(y * p.width + x)];
            p.at(p.width - 1 - x, y) = v == layout.background ? 0 : layout.colours[v];
        }
    }
    return p;
}

Picture shadowFallback()
{
    Picture p{rs::kShadowWidth, rs::kShadowHeight, std::vector<uint32_t>(size_t(rs::kShadowWidth * rs::kShadowHeight))};
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            // The ellipse is centred on x = 32, the middle of the picture, so it needs no
            // mirroring.
            float a = coverage(x, y, [](float fx, float fy) { return inEllipse(fx, fy, 32, 26, 28, 4); });
            p.at(x, y) = uint32_t(std::lround(a * 200.0f)) << 24;
        }
    }
    return p;
}

bool writeRiderMedia(const std::string& folder, std::vector<std::string>* written, std::string* error)
{
    // Turns the result of a write into the list entry or the error text; either pointer may be
    // null.
    auto put = [&](const std::string& name, bool ok) {
        std::string path = platform::sys::joinPath(folder, name);
        if (!ok) {
            if (error) {
                *error = "cannot write " + path;
            }
            return false;
        }
        if (written) {
            written->push_back(path);
        }
        return true;
    };
    auto file = [&](const std::string& name, const std::string& bytes) {
        return put(name, platform::sys::writeFileAtomic(platform::sys::joinPath(folder, name), bytes));
    };
    for (const RiderSheetStyle& style : kStyles) {
        if (!file(style.file, riderSheetFile(style))) {
            return false;
        }
    }
    // The chain stops at the first failure. Files written before it stay on disk and in the list.
    return file("tallsha2.raw", riderShadowFile()) &&
           put("REDRIDR.dds", writeDds(platform::sys::joinPath(folder, "REDRIDR.dds"), riderFallback())) &&
           put("shad01.dds", writeDds(platform::sys::joinPath(folder, "shad01.dds"), shadowFallback()));
}

} // namespace mediagen
