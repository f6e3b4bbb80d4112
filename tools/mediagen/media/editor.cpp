/*
 * Paints nine plates and their marks into a transparent square picture and stores it twice, once
 * in unlit and once in lit colours. One table of cells places both the plates and the marks, so
 * moving a cell moves its mark too. The helpers overwrite pixels instead of blending, which gives
 * hard edges and makes the order matter: the marks must follow the plates or they would be painted
 * over.
 */
#include "mediagen/media/editor.h"

#include "platform/sys/files.h"

#include <algorithm>
#include <cmath>

namespace mediagen {
namespace {

struct Cell {
    int x0, y0, x1, y1;
    // x1 and y1 are exclusive, so the centre falls on a pixel boundary: the first cell, 0..32 by
    // 32..96, has its centre at (16, 64).
    float cx() const { return float(x0 + x1) * 0.5f; }
    float cy() const { return float(y0 + y1) * 0.5f; }
};

// The cells of the knob, in the editor's order of its regions.
constexpr Cell kCells[9] = {
    {0, 32, 32, 96},  {32, 0, 96, 32},   {96, 32, 128, 96}, {32, 96, 96, 128}, {32, 32, 96, 64},
    {32, 64, 96, 96}, {0, 0, 32, 32},    {96, 0, 128, 32},  {96, 96, 128, 128},
};

// Channels are not masked, so each must lie in 0..255; a larger value would spill into its
// neighbour. Alpha is always 255.
uint32_t argb(int r, int g, int b) { return 0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b); }

void fill(Picture& p, int x0, int y0, int x1, int y1, uint32_t colour)
{
    for (int y = std::max(0, y0); y < std::min(p.height, y1); ++y) {
        for (int x = std::max(0, x0); x < std::min(p.width, x1); ++x) {
            p.at(x, y) = colour;
        }
    }
}

// A plate with its corners cut, inset from the cell.
void plate(Picture& p, const Cell& c, uint32_t colour, uint32_t rim)
{
    // Two pixels on each side leave a transparent gap of four between neighbouring plates. Nothing
    // is clipped below, so the cell must lie inside the picture.
    const int inset = 2;
    const int x0 = c.x0 + inset, y0 = c.y0 + inset, x1 = c.x1 - inset, y1 = c.y1 - inset;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            // Distances to the nearest vertical and horizontal edge, 0 on the outermost pixels.
            // Their sum grows diagonally from a corner: sums 0 to 2 drop six pixels there, and sum
            // 3 carries the rim along the cut.
            const int dx = std::min(x - x0, x1 - 1 - x), dy = std::min(y - y0, y1 - 1 - y);
            if (dx + dy < 3) {
                continue; // the cut corner
            }
            p.at(x, y) = (dx == 0 || dy == 0 || dx + dy == 3) ? rim : colour;
        }
    }
}

float side(float ax, float ay, float bx, float by, float px, float py)
{
    // Cross product whose sign tells on which side of the line a-b the point lies; it is 0 on the
    // line itself.
    return (bx - ax) * (py - ay) - (by - ay) * (px - ax);
}

void triangle(Picture& p, float ax, float ay, float bx, float by, float cx, float cy, uint32_t colour)
{
    const int x0 = int(std::floor(std::min({ax, bx, cx}))), x1 = int(std::ceil(std::max({ax, bx, cx})));
    const int y0 = int(std::floor(std::min({ay, by, cy}))), y1 = int(std::ceil(std::max({ay, by, cy})));
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            const float px = float(x) + 0.5f, py = float(y) + 0.5f;
            const float d1 = side(ax, ay, bx, by, px, py), d2 = side(bx, by, cx, cy, px, py),
                        d3 = side(cx, cy, ax, ay, px, py);
            // Inside, the three signs agree, whichever way round the corners are given. A zero
            // counts as neither sign, so pixel centres exactly on an edge are painted.
            const bool negative = d1 < 0 || d2 < 0 || d3 < 0, positive = d1 > 0 || d2 > 0 || d3 > 0;
            if (!(negative && positive) && x >= 0 && y >= 0 && x < p.width && y < p.height) {
                p.at(x, y) = colour;
            }
        }
    }
}

// A stroke `width` pixels wide from (ax, ay) to (bx, by).
void line(Picture& p, float ax, float ay, float bx, float by, float width, uint32_t colour)
{
    const float dx = bx - ax, dy = by - ay, length2 = dx * dx + dy * dy;
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            const float px = float(x) + 0.5f, py = float(y) + 0.5f;
            // The nearest point of the segment, as a fraction of its length. Clamping it gives the
            // stroke round ends, and a segment of zero length becomes a dot instead of dividing by
            // zero.
            const float t = length2 > 0 ? std::clamp(((px - ax) * dx + (py - ay) * dy) / length2, 0.0f, 1.0f) : 0.0f;
            const float ex = ax + t * dx - px, ey = ay + t * dy - py;
            // Squared distance against the squared half width: a stroke 4 wide takes pixel centres
            // up to 2 away.
            if (ex * ex + ey * ey <= width * width * 0.25f) {
                p.at(x, y) = colour;
            }
        }
    }
}

} // namespace

Picture cameraKnob(bool lit)
{
    Picture p{kKnobSize, kKnobSize, std::vector<uint32_t>(size_t(kKnobSize) * kKnobSize, 0x00000000u)};
    // Only the colours depend on `lit`; the shapes stay identical, so swapping the two pictures
    // moves nothing.
    const uint32_t face = lit ? argb(236, 176, 48) : argb(44, 54, 76);
    const uint32_t rim = lit ? argb(255, 230, 150) : argb(120, 135, 160);
    const uint32_t mark = lit ? argb(40, 30, 10) : argb(240, 244, 250);
    for (const Cell& c : kCells) {
        plate(p, c, face, rim);
    }
    // The tip lies 9 from the cell's centre and the base 5.4 behind it. The left arrow, centred on
    // (16, 64), runs from x 7 to x 21.4.
    const float h = 9.0f; // half the size of an arrow
    // Turn left and right, tilt up and down.
    triangle(p, kCells[0].cx() - h, kCells[0].cy(), kCells[0].cx() + h * 0.6f, kCells[0].cy() - h,
             kCells[0].cx() + h * 0.6f, kCells[0].cy() + h, mark);
    triangle(p, kCells[2].cx() + h, kCells[2].cy(), kCells[2].cx() - h * 0.6f, kCells[2].cy() + h,
             kCells[2].cx() - h * 0.6f, kCells[2].cy() - h, mark);
    triangle(p, kCells[1].cx(), kCells[1].cy() - h, kCells[1].cx() + h, kCells[1].cy() + h * 0.6f,
             kCells[1].cx() - h, kCells[1].cy() + h * 0.6f, mark);
    triangle(p, kCells[3].cx(), kCells[3].cy() + h, kCells[3].cx() - h, kCells[3].cy() - h * 0.6f,
             kCells[3].cx() + h, kCells[3].cy() - h * 0.6f, mark);
    // Zoom in (+) and out (-).
    line(p, kCells[4].cx() - h, kCells[4].cy(), kCells[4].cx() + h, kCells[4].cy(), 4.0f, mark);
    line(p, kCells[4].cx(), kCells[4].cy() - h, kCells[4].cx(), kCells[4].cy() + h, 4.0f, mark);
    line(p, kCells[5].cx() - h, kCells[5].cy(), kCells[5].cx() + h, kCells[5].cy(), 4.0f, mark);
    // The information panel: an "i".
    fill(p, int(kCells[6].cx()) - 2, int(kCells[6].cy()) - 8, int(kCells[6].cx()) + 2, int(kCells[6].cy()) - 4, mark);
    fill(p, int(kCells[6].cx()) - 2, int(kCells[6].cy()) - 2, int(kCells[6].cx()) + 2, int(kCells[6].cy()) + 9, mark);
    // The overview: a frame round a dot.
    const Cell& o = kCells[7];
    // The four strokes share their corner points, where the round ends close the frame.
    const float l = o.cx() - 9, r = o.cx() + 9, t = o.cy() - 9, b = o.cy() + 9;
    line(p, l, t, r, t, 2.5f, mark);
    line(p, r, t, r, b, 2.5f, mark);
    line(p, r, b, l, b, 2.5f, mark);
    line(p, l, b, l, t, 2.5f, mark);
    fill(p, int(o.cx()) - 2, int(o.cy()) - 2, int(o.cx()) + 2, int(o.cy()) + 2, mark);
    // The profile strip: a line over hills.
    const Cell& s = kCells[8];
    line(p, s.cx() - 10, s.cy() + 6, s.cx() - 4, s.cy() - 4, 2.5f, mark);
    line(p, s.cx() - 4, s.cy() - 4, s.cx() + 2, s.cy() + 3, 2.5f, mark);
    line(p, s.cx() + 2, s.cy() + 3, s.cx() + 10, s.cy() - 8, 2.5f, mark);
    return p;
}

bool writeEditorMedia(const std::string& folder, std::vector<std::string>* written, std::string* error)
{
    // The second file is attempted only if the first succeeded; a failure there leaves the first
    // already written.
    return writeDdsInto(folder, "CAMKNOB.dds", cameraKnob(false), written, error) &&
           writeDdsInto(folder, "CAMKNOB1.dds", cameraKnob(true), written, error);
}

} // namespace mediagen
