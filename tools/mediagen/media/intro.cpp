/*
 * Produces the intro's pictures, video, starting texture and sound entirely by calculation. Each
 * frame is a copy of one cached landscape with the roadside, the rider and later the title drawn
 * over it, and it depends on the frame number alone, so frames can be made in any order. The video
 * encodes those frames in sequence, because later samples are coded against the one before. The
 * sound takes its moments from the same motion and title constants, so changing those shifts
 * picture and sound together.
 */
#include "mediagen/media/intro.h"

#include "mediagen/media/avi.h"
#include "mediagen/media/draw.h"
#include "platform/sys/endian.h"
#include "platform/text/font.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>

namespace mediagen {
namespace {

using draw::rgb;
using draw::Point;

constexpr float kPi = std::numbers::pi_v<float>;

// The scene's layout, in pixels of the 256 x 256 frame.
constexpr int kHorizon = 120;
constexpr int kRoadTop = 190;
constexpr int kRoadBottom = 222;
constexpr float kWheelRadius = 17.0f;
// 195, which puts the bottom of the wheels at row 212, within the road's rows 190 to 221.
constexpr float kHubY = 212.0f - kWheelRadius;
constexpr float kSpeed = 2.5f;          // pixels a frame
// The front wheel reaches 26 + 17 = 43 pixels ahead of the midpoint, so at -45 the whole rider is
// still left of the picture.
constexpr float kRiderStart = -45.0f;   // hub midpoint at frame 1
constexpr float kRiderStop = 124.0f;    // where the camera takes the rider up
constexpr int kFramesPerTurn = 18;      // of the cranks
constexpr int kTitleIn = 95, kTitleFull = 125;

// The background: sky, sun, two ridges of hills and the meadow; drawn once.
const Picture& landscape()
{
    // Built on the first call and kept; callers get a reference and must copy it before drawing on
    // it.
    static const Picture picture = [] {
        Picture p = draw::blank(kIntroSize, kIntroSize, rgb(0, 0, 0));
        // Painted from back to front: each later layer covers the lower part of the one before, so
        // the order sets the depth.
        draw::verticalGradient(p, 0, kHorizon, rgb(40, 80, 160), rgb(200, 225, 245));
        draw::disc(p, 214, 30, 17, rgb(255, 245, 200, 70));
        draw::disc(p, 214, 30, 11, rgb(255, 240, 170));
        // Makes a closed outline: up from the lower left, along the crest in steps of 4 pixels,
        // and down at the right. The crest stays between 0.1 below and 1.3 times the amplitude
        // above `base`, so it never reaches the closing line at row 140.
        auto ridge = [&](float base, float amplitude, float wave, float phase, uint32_t colour) {
            std::vector<Point> outline{{0, float(kHorizon + 20)}};
            for (int x = 0; x <= kIntroSize; x += 4) {
                outline.push_back({float(x), base - amplitude * (0.6f + 0.4f * std::sin(float(x) * wave + phase)) -
                                                 amplitude * 0.3f * std::sin(float(x) * wave * 2.7f + 1.0f)});
            }
            outline.push_back({float(kIntroSize), float(kHorizon + 20)});
            draw::polygon(p, outline, colour);
        };
        ridge(float(kHorizon), 22, 0.021f, 0.5f, rgb(120, 155, 150));
        ridge(float(kHorizon) + 8, 14, 0.034f, 2.2f, rgb(80, 140, 75));
        draw::verticalGradient(p, kHorizon + 8, kRoadTop, rgb(95, 165, 70), rgb(70, 140, 50));
        draw::verticalGradient(p, kRoadBottom, kIntroSize, rgb(60, 125, 45), rgb(40, 100, 35));
        // The road seen from its side, with its edge lines.
        draw::rect(p, 0, kRoadTop, kIntroSize, kRoadBottom, rgb(85, 85, 92));
        draw::rect(p, 0, kRoadTop + 1, kIntroSize, kRoadTop + 3, rgb(235, 235, 225));
        draw::rect(p, 0, kRoadBottom - 3, kIntroSize, kRoadBottom - 1, rgb(235, 235, 225));
        return p;
    }();
    return picture;
}

// The dashes along the middle of the road and the marker posts beyond it, moved left by
// `scroll` pixels as the camera rides along.
void roadside(Picture& p, float scroll)
{
    const float dashPeriod = 28.0f, postPeriod = 84.0f;
    // Starts at or left of the edge so that a dash leaving the picture is still drawn in part: a
    // scroll of 30 leaves 2, and the first dash spans -2 to 14.
    for (float x = -std::fmod(scroll, dashPeriod); x < kIntroSize; x += dashPeriod) {
        draw::rect(p, x, kRoadTop + 15, x + 16, kRoadTop + 17, rgb(240, 240, 230));
    }
    // Begins between -44 and 40. When the remainder wraps, the next post already stands where the
    // first one restarts, so there is no jump.
    for (float x = 40 - std::fmod(scroll, postPeriod); x < kIntroSize + 4; x += postPeriod) {
        if (x < -4) {
            continue;
        }
        draw::rect(p, x, kRoadTop - 16, x + 3, kRoadTop - 1, rgb(245, 245, 240));
        draw::rect(p, x, kRoadTop - 16, x + 3, kRoadTop - 11, rgb(210, 40, 40));
    }
}

Point at(Point origin, float angle, float length)
{
    // y grows downwards, so an increasing angle turns clockwise on screen, as wheels rolling to
    // the right must.
    return {origin.x + std::cos(angle) * length, origin.y + std::sin(angle) * length};
}

// The knee of a leg from the hip to the pedal, bent forward.
Point knee(Point hip, Point pedal, float thigh, float shin)
{
    const float dx = pedal.x - hip.x, dy = pedal.y - hip.y;
    // The lower bound avoids dividing by zero, the upper one keeps the triangle of thigh and shin
    // closed. The upper one is needed: the pedal can be about 40.2 from the hip while the leg
    // spans 38.5, and the leg is then drawn almost straight.
    const float d = std::clamp(std::hypot(dx, dy), 1.0f, thigh + shin - 0.01f);
    // Distance from the hip along the line to the pedal at which the knee stands off it, with `h`
    // the height of that offset. For thigh 19.5, shin 19 and d 30, a is about 15.3 and h about
    // 12.1.
    const float a = (thigh * thigh - shin * shin + d * d) / (2 * d);
    const float h = std::sqrt(std::max(0.0f, thigh * thigh - a * a));
    const float ux = dx / d, uy = dy / d;
    Point mid{hip.x + a * ux, hip.y + a * uy};
    // The side of the hip-pedal line toward the front wheel.
    return {mid.x + h * uy, mid.y - h * ux};
}

void wheel(Picture& p, Point hub, float turn)
{
    draw::ring(p, hub.x, hub.y, kWheelRadius - 1.5f, 3.0f, rgb(30, 30, 32));
    draw::ring(p, hub.x, hub.y, kWheelRadius - 3.5f, 1.2f, rgb(170, 170, 175));
    for (int i = 0; i < 6; ++i) {
        draw::line(p, hub, at(hub, turn + float(i) * kPi / 3, kWheelRadius - 3.5f), 0.8f, rgb(200, 200, 205));
    }
    draw::disc(p, hub.x, hub.y, 2.0f, rgb(60, 60, 60));
}

// The bicycle and its rider seen from the left side, riding to the right; x is the midpoint of
// the hubs, `crank` the crank angle and `turn` the wheels'.
void rider(Picture& p, float x, float crank, float turn)
{
    const uint32_t frame = rgb(215, 35, 40), jersey = rgb(30, 90, 205), stripe = rgb(250, 210, 40);
    const uint32_t shorts = rgb(25, 25, 30), skin = rgb(230, 180, 140), skinFar = rgb(190, 145, 110);
    // Every joint is an offset from x and the hub height, so x alone moves the whole figure. Only
    // the legs, the near crank and the spokes change with the angles; the upper body is rigid.
    const Point rear{x - 26, kHubY}, front{x + 26, kHubY}, bb{x - 3, kHubY + 4};
    const Point seat{x - 12, kHubY - 24}, head{x + 17, kHubY - 23}, headLow{x + 20, kHubY - 15};
    const Point hip{x - 12, kHubY - 28}, shoulder{x + 9, kHubY - 46}, hand{x + 23, kHubY - 25};
    const float thigh = 19.5f, shin = 19.0f, crankLength = 7.0f;

    // The far leg and crank, behind the frame.
    const Point farPedal = at(bb, crank + kPi, crankLength);
    // The far pedal is half a turn from the near one. This leg comes first so that the wheels,
    // frame and near leg cover it.
    const Point farKnee = knee(hip, farPedal, thigh, shin);
    draw::line(p, hip, farKnee, 6.5f, rgb(15, 15, 18));
    draw::line(p, farKnee, farPedal, 4.5f, skinFar);
    draw::line(p, {farPedal.x - 3, farPedal.y + 1}, {farPedal.x + 4, farPedal.y + 1}, 3.0f, rgb(20, 20, 20));

    wheel(p, rear, turn);
    wheel(p, front, turn);
    for (auto [a, b] : {std::pair{rear, bb}, {rear, seat}, {bb, seat}, {seat, head}, {bb, headLow}, {headLow, front}}) {
        draw::line(p, a, b, 2.6f, frame);
    }
    draw::line(p, {seat.x - 4, seat.y - 3}, {seat.x + 3, seat.y - 3}, 2.5f, rgb(20, 20, 20)); // saddle
    draw::line(p, head, {head.x + 4, head.y - 2}, 2.0f, rgb(60, 60, 60));                     // stem
    draw::line(p, {head.x + 4, head.y - 2}, hand, 2.0f, rgb(60, 60, 60));                     // bar

    // Torso, arm and head.
    draw::line(p, hip, shoulder, 10.0f, jersey);
    draw::line(p, {hip.x + 3, hip.y - 5}, {shoulder.x - 1, shoulder.y + 3}, 2.0f, stripe);
    const Point elbow{shoulder.x + 8, shoulder.y + 10};
    draw::line(p, shoulder, elbow, 4.5f, jersey);
    draw::line(p, elbow, hand, 4.0f, skin);
    const Point face{shoulder.x + 9, shoulder.y - 8};
    draw::disc(p, face.x, face.y, 6.0f, skin);
    draw::polygon(p, {{face.x - 8, face.y - 1}, {face.x - 5, face.y - 8}, {face.x + 3, face.y - 9}, {face.x + 8, face.y - 3},
                      {face.x + 6, face.y - 1}},
                  stripe); // helmet

    // The near leg and crank, in front.
    const Point pedal = at(bb, crank, crankLength);
    const Point k = knee(hip, pedal, thigh, shin);
    draw::line(p, hip, k, 7.0f, shorts);
    draw::line(p, k, pedal, 5.0f, skin);
    draw::line(p, bb, pedal, 2.0f, rgb(150, 150, 155));
    draw::line(p, {pedal.x - 3, pedal.y + 1}, {pedal.x + 4, pedal.y + 1}, 3.2f, rgb(240, 240, 240));
    draw::disc(p, bb.x, bb.y, 3.5f, rgb(120, 120, 125)); // chainring
}

platform::text::Font* titleFont()
{
    // Opened once and owned by this static, so the returned pointer must not be deleted. It may be
    // null, and that result is kept too; frames then go without a title.
    static std::unique_ptr<platform::text::Font> font = platform::text::Font::open("Liberation Sans", 34, true, false);
    return font.get();
}

} // namespace

Picture introFrame(int n)
{
    if (n <= 0) {
        return draw::blank(kIntroSize, kIntroSize, rgb(0, 0, 0));
    }
    Picture p = landscape();
    const float travelled = float(n - 1) * kSpeed;
    // The rider advances until x reaches 124, then the excess becomes road scroll. At frame 81 the
    // distance is 200: the rider would be at 155, so x stays 124 and the road scrolls 31.
    const float x = std::min(kRiderStart + travelled, kRiderStop);
    roadside(p, std::max(0.0f, kRiderStart + travelled - kRiderStop));
    // 20 degrees a frame. The wheels turn by distance over radius, so they roll without slipping
    // and keep turning once x stands still.
    const float crank = 2 * kPi * float(n) / float(kFramesPerTurn);
    rider(p, x, crank, travelled / kWheelRadius);
    if (n >= kTitleIn) {
        if (platform::text::Font* font = titleFont()) {
            // The title fades in while sliding down 12 pixels. At frame 110 opacity is 0.5 and the
            // drop 6, so it stands at row 46 instead of 52.
            const float opacity = std::min(1.0f, float(n - kTitleIn) / float(kTitleFull - kTitleIn));
            const int drop = int(std::lround((1.0f - opacity) * 12.0f));
            // The shadow, offset by two pixels, has to be drawn before the white text.
            draw::textCentred(p, *font, "Dynavor 3D", kIntroSize / 2 + 2, 52 - drop + 2, rgb(10, 30, 70, int(150 * opacity)));
            draw::textCentred(p, *font, "Dynavor 3D", kIntroSize / 2, 52 - drop, rgb(255, 255, 255, int(255 * opacity)));
        }
    }
    return p;
}

std::string videoFile(const std::vector<Picture>& frames, int rate)
{
    AviStream stream;
    // The first picture sets the size for the whole stream; an empty list gives a size of 0 x 0
    // and no samples.
    stream.width = frames.empty() ? 0 : frames[0].width;
    stream.height = frames.empty() ? 0 : frames[0].height;
    stream.rate = uint32_t(rate);
    std::vector<std::string> samples;
    Frame16 previous;
    for (size_t i = 0; i < frames.size(); ++i) {
        Frame16 f = toFrame16(frames[i]);
        const bool key = i < 2;
        // Key frames are coded without a reference, the rest against the preceding converted
        // frame. `previous` may therefore be replaced only after this call.
        samples.push_back(encodeVideo1(f, key ? nullptr : &previous));
        stream.keyFrames.push_back(key);
        previous = std::move(f);
    }
    return aviFile(stream, samples);
}

const std::string& introVideo()
{
    static const std::string file = [] {
        // All frames are held at once before encoding, about 50 million bytes of pixels, and
        // released when the lambda returns; only the encoded file is kept.
        std::vector<Picture> frames;
        for (int n = 0; n < kIntroFrames; ++n) {
            frames.push_back(introFrame(n));
        }
        return videoFile(frames, kIntroRate);
    }();
    return file;
}

Picture introTexture()
{
    // Going to 16-bit colour and back gives the texture the reduced colours of the video's frames.
    Picture first = toPicture(toFrame16(introFrame(1)));
    Picture flipped = first;
    for (int y = 0; y < first.height; ++y) {
        // Copies whole rows from the untouched picture; flipping within one picture this way would
        // overwrite rows still to be read.
        std::memcpy(&flipped.at(0, y), &first.at(0, first.height - 1 - y), size_t(first.width) * 4);
    }
    return flipped;
}

std::string waveFile16(const std::vector<int16_t>& samples, int rate)
{
    const uint32_t bytes = uint32_t(samples.size() * 2);
    std::string out = "RIFF";
    namespace le = platform::sys::le;
    // The RIFF size leaves out its own first 8 bytes: the 44-byte header contributes 36, then come
    // the samples.
    le::append<uint32_t>(out, 36 + bytes);
    out += "WAVEfmt ";
    le::append<uint32_t>(out, 16);
    le::append<uint16_t>(out, 1); // PCM
    le::append<uint16_t>(out, 1); // mono
    le::append<uint32_t>(out, uint32_t(rate));
    // Bytes a second, then bytes per sample frame and bits per sample; all three follow from mono
    // 16-bit and must change together.
    le::append<uint32_t>(out, uint32_t(rate) * 2);
    le::append<uint16_t>(out, 2);
    le::append<uint16_t>(out, 16);
    out += "data";
    le::append<uint32_t>(out, bytes);
    for (int16_t s : samples) {
        le::append<int16_t>(out, s);
    }
    return out;
}

const std::string& introSound()
{
    static const std::string file = [] {
        constexpr int rate = kIntroSoundRate;
        constexpr float seconds = 6.5f;
        std::vector<float> mix(size_t(seconds * rate), 0.0f);
        // Air rushing by as the rider comes in: noise through a low-pass filter that opens and
        // closes again, loudest when the rider reaches the middle.
        uint32_t seed = 0x2545F491u;
        float low = 0.0f;
        // Seconds until the rider stops advancing: 169 pixels at 2.5 a frame and 30 frames a
        // second, about 2.25.
        const float arrival = float(kRiderStop - kRiderStart) / kSpeed / float(kIntroRate);
        for (size_t i = 0; i < mix.size(); ++i) {
            const float t = float(i) / rate;
            // A xorshift generator: the fixed seed makes the sound the same on each run, and it
            // must not be zero, or it would yield zeros for ever.
            seed ^= seed << 13, seed ^= seed >> 17, seed ^= seed << 5;
            const float noise = float(seed & 0xFFFF) / 32768.0f - 1.0f;
            const float swell = std::exp(-std::pow((t - arrival) / 0.9f, 2.0f));
            // One-pole low-pass filter whose coefficient rises from 0.02 to 0.12 with the swell,
            // so the noise grows brighter as well as louder.
            low += (0.02f + 0.10f * swell) * (noise - low);
            mix[i] += low * 0.9f * swell;
        }
        // A bright chord as the name appears: C, E, G, C, each plucked a little after the last,
        // over a low C.
        const float chordAt = float(kTitleIn - 1) / float(kIntroRate);
        const float notes[] = {130.81f, 523.25f, 659.26f, 783.99f, 1046.50f};
        for (int k = 0; k < 5; ++k) {
            // The low note and the first high one start together, the others 0.06 s apart, so the
            // last enters 0.18 s after the chord begins.
            const float start = chordAt + (k == 0 ? 0.0f : 0.06f * float(k - 1));
            const float gain = k == 0 ? 0.30f : 0.16f;
            for (size_t i = size_t(start * rate); i < mix.size(); ++i) {
                const float t = float(i) / rate - start;
                // A rise over 10 ms keeps the pluck from starting with a click.
                const float attack = std::min(1.0f, t / 0.01f);
                const float w = 2 * kPi * notes[k] * t;
                mix[i] += gain * attack * std::exp(-t / 1.1f) * (std::sin(w) + 0.3f * std::sin(2 * w) + 0.1f * std::sin(3 * w));
            }
        }
        // The loudest value is needed before converting, so that the sum of noise and notes can be
        // scaled to 0.8 of full range and fits 16 bits.
        float peak = 0.0f;
        for (float v : mix) {
            peak = std::max(peak, std::fabs(v));
        }
        std::vector<int16_t> samples(mix.size());
        for (size_t i = 0; i < mix.size(); ++i) {
            // Short fades at both ends, so nothing clicks.
            const float edge = std::min({1.0f, float(i) / 200.0f, float(mix.size() - 1 - i) / 2000.0f});
            samples[i] = int16_t(std::lround(mix[i] / peak * 0.8f * edge * 32767.0f));
        }
        return waveFile16(samples, rate);
    }();
    return file;
}

} // namespace mediagen
