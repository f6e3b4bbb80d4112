/*
 * Draws the title screen's two buttons and its text box in code, each as a stack of layers painted
 * back to front, so the order of the draw calls decides what shows. Both buttons start from the
 * same rounded face, add their own drawing and end with a caption; the box carries no text. Where
 * a gradient must follow rounded corners, it is painted on a separate picture and blended in
 * through a mask's alpha. The fonts, cached by pixel size, are the only state kept between calls.
 */
#include "mediagen/media/title.h"

#include "mediagen/media/draw.h"
#include "platform/text/font.h"

#include <cmath>
#include <map>
#include <memory>
#include <numbers>

namespace mediagen {
namespace {

using draw::rgb;
using draw::Point;

platform::text::Font* font(int pixels)
{
    static std::map<int, std::unique_ptr<platform::text::Font>> fonts;
    // The map owns the font, so callers must not delete the pointer they get. If opening yields
    // null, the entry stays empty and the next request for that size tries again.
    std::unique_ptr<platform::text::Font>& f = fonts[pixels];
    if (!f) {
        f = platform::text::Font::open("Liberation Sans", pixels, true, false);
    }
    return f.get();
}

// A button's face: a rounded panel with a light rim and a gradient from top to bottom.
Picture buttonFace(uint32_t top, uint32_t bottom)
{
    const float size = float(kButtonSize);
    Picture p = draw::blank(kButtonSize, kButtonSize);
    draw::roundedRect(p, 4, 6, size - 2, size - 0, 30, rgb(0, 0, 0, 90)); // shadow
    // This panel spans 2 to 252 and the mask below 8 to 246, so a rim 6 pixels wide stays visible
    // on all four sides.
    draw::roundedRect(p, 2, 2, size - 4, size - 4, 30, rgb(250, 250, 245));
    Picture face = draw::blank(kButtonSize, kButtonSize);
    draw::verticalGradient(face, 0, kButtonSize, top, bottom);
    Picture mask = draw::blank(kButtonSize, kButtonSize);
    draw::roundedRect(mask, 8, 8, size - 10, size - 10, 25, rgb(255, 255, 255));
    // Pixels are stored row by row: index 300 in a picture 256 wide is x 44, y 1.
    for (size_t i = 0; i < p.pixels.size(); ++i) {
        const float cover = float(mask.pixels[i] >> 24) / 255.0f;
        draw::blend(p, int(i % size_t(kButtonSize)), int(i / size_t(kButtonSize)), face.pixels[i], cover);
    }
    // A soft highlight over the upper half.
    draw::roundedRect(p, 14, 12, size - 16, size * 0.45f, 20, rgb(255, 255, 255, 40));
    return p;
}

void label(Picture& p, const char* text, int y, int pixels)
{
    // Without a font the caption is left out and the picture stays usable.
    if (platform::text::Font* f = font(pixels)) {
        // The dark copy goes first, 2 pixels right and down, so the white text lies over its own
        // shadow.
        draw::textCentred(p, *f, text, kButtonSize / 2 + 2, y + 2, rgb(0, 0, 0, 110));
        draw::textCentred(p, *f, text, kButtonSize / 2, y, rgb(255, 255, 255));
    }
}

} // namespace

Picture rideButton()
{
    Picture p = buttonFace(rgb(110, 205, 95), rgb(25, 120, 45));
    // A bicycle in white.
    const uint32_t white = rgb(255, 255, 255);
    const Point rear{78, 132}, front{178, 132}, bb{122, 134}, seat{106, 88}, head{164, 88}, low{170, 104};
    for (Point hub : {rear, front}) {
        draw::ring(p, hub.x, hub.y, 34, 7, white);
        draw::disc(p, hub.x, hub.y, 5, white);
    }
    // The first pair is spelled out so that the list's element type can be deduced; the others
    // convert to it.
    for (auto [a, b] : {std::pair{rear, bb}, {rear, seat}, {bb, seat}, {seat, head}, {bb, low}, {low, front}}) {
        draw::line(p, a, b, 7, white);
    }
    draw::line(p, {94, 80}, {118, 80}, 8, white);      // saddle
    draw::line(p, head, {170, 76}, 6, white);          // stem
    draw::line(p, {170, 76}, {186, 78}, 6, white);     // bar
    draw::line(p, bb, {132, 150}, 5, white);           // crank
    label(p, "LET'S RIDE", 184, 34);
    return p;
}

Picture buildButton()
{
    Picture p = buttonFace(rgb(255, 185, 75), rgb(205, 95, 25));
    // A road winding up to a finish flag.
    std::vector<Point> path;
    // 41 points climb from (52, 162) to about (176, 64), the sine swinging the road sideways by up
    // to 28 pixels.
    for (int i = 0; i <= 40; ++i) {
        const float t = float(i) / 40.0f;
        path.push_back({52.0f + 108.0f * t + 28.0f * std::sin(t * 2.2f * std::numbers::pi_v<float>), 162.0f - 98.0f * t});
    }
    for (size_t i = 1; i < path.size(); ++i) {
        draw::line(p, path[i - 1], path[i], 22, rgb(70, 70, 78));
    }
    // Dashes wait until the whole road is down, or the next wide segment would cover their ends.
    // One segment in four is marked, from 2 to 38, and the bound keeps path[i + 1] in range.
    for (size_t i = 2; i + 1 < path.size(); i += 4) {
        draw::line(p, path[i], path[i + 1], 3, rgb(250, 250, 240));
    }
    const Point top = path.back();
    draw::line(p, {top.x + 8, top.y + 6}, {top.x + 8, top.y - 42}, 4, rgb(250, 250, 250)); // the pole
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 4; ++col) {
            const float x = top.x + 10 + float(col) * 8, y = top.y - 42 + float(row) * 8;
            draw::rect(p, x, y, x + 8, y + 8, (row + col) % 2 ? rgb(20, 20, 20) : rgb(255, 255, 255));
        }
    }
    label(p, "BUILD OR LOAD", 176, 27);
    label(p, "A COURSE", 206, 27);
    return p;
}

Picture titleBox()
{
    const float w = float(kTitleBoxWidth), h = float(kTitleBoxHeight);
    Picture p = draw::blank(kTitleBoxWidth, kTitleBoxHeight);
    draw::roundedRect(p, 0, 0, w, h, 32, rgb(35, 70, 150));
    draw::roundedRect(p, 5, 5, w - 5, h - 5, 28, rgb(252, 249, 238));
    // A blue band at the top and a road at the bottom, clear of the text in the middle.
    Picture band = draw::blank(kTitleBoxWidth, kTitleBoxHeight);
    draw::verticalGradient(band, 5, 50, rgb(45, 90, 175), rgb(90, 145, 220));
    // The road and its verge start at row 210 and the gradient ends at 50, leaving the panel plain
    // between them.
    draw::rect(band, 5, 214, w - 5, 240, rgb(85, 85, 92));
    for (float x = 24; x < w - 30; x += 40) {
        draw::rect(band, x, 226, x + 22, 228, rgb(245, 245, 235));
    }
    draw::rect(band, 5, 210, w - 5, 214, rgb(90, 160, 70));
    Picture mask = draw::blank(kTitleBoxWidth, kTitleBoxHeight);
    draw::roundedRect(mask, 5, 5, w - 5, h - 5, 28, rgb(255, 255, 255));
    for (size_t i = 0; i < p.pixels.size(); ++i) {
        // The band's own alpha is part of the cover, so the panel shows through wherever nothing
        // was drawn. The colour is then passed as opaque, so that alpha is not counted twice.
        const float cover = float(mask.pixels[i] >> 24) / 255.0f * float(band.pixels[i] >> 24) / 255.0f;
        draw::blend(p, int(i % size_t(kTitleBoxWidth)), int(i / size_t(kTitleBoxWidth)), band.pixels[i] | 0xFF000000u, cover);
    }
    // A bicycle in the band, as an emblem.
    const uint32_t white = rgb(255, 255, 255);
    const float c = w / 2;
    const Point rear{c - 20, 32}, front{c + 20, 32}, bb{c - 3, 33}, seat{c - 9, 17}, head{c + 12, 17};
    for (Point hub : {rear, front}) {
        draw::ring(p, hub.x, hub.y, 11, 2.5f, white);
    }
    for (auto [a, b] : {std::pair{rear, bb}, {rear, seat}, {bb, seat}, {seat, head}, {bb, head}, {head, front}}) {
        draw::line(p, a, b, 2.5f, white);
    }
    draw::line(p, {seat.x - 4, seat.y - 2}, {seat.x + 3, seat.y - 2}, 3, white);
    draw::line(p, head, {head.x + 5, head.y - 3}, 2.5f, white);
    return p;
}

} // namespace mediagen
