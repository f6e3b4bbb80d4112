#pragma once
// The program's default media, generated: nothing here is copied from anywhere.
//
//   Data/standard/Race.bmp   the preview of the landscape "standard" (a landscape is a folder of
//                            Data holding a Race.bmp)
//   Data/cursor.dds          the mouse pointer drawn in full screen, 32 x 32 with alpha (the
//                            program asks for ".\Data\cursor.tga"; textures are looked for as
//                            .dds, .bmp and .dat)
//   Data/Intro.avi, intro2.wav, Intro1.dds   the intro's video, music and texture (intro.h)
//   Data/LetsRide.dds, BLDORLD.dds, TitleBox.dds   the title screen's pictures (title.h)
//   Data/CAMKNOB.dds, CAMKNOB1.dds   the course editor's camera knob (editor.h)
//   Data/three21.dds         the ride's countdown, "3", "2", "1" and "GO" (ridescreen.h)

#include <cstdint>
#include <string>
#include <vector>

namespace mediagen {

inline constexpr int kPreviewWidth = 160;
inline constexpr int kPreviewHeight = 120;
inline constexpr int kCursorSize = 32;

// Pixels are 0xAARRGGBB, rows top first.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
    uint32_t& at(int x, int y) { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
    uint32_t at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

// A road running into rolling hills under a sky, opaque, with "RACE" in white block capitals
// edged in black over the road.
Picture landscapePreview(int width = kPreviewWidth, int height = kPreviewHeight);
// A white arrow with a black outline pointing up and left, its tip at (2, 2); transparent around it.
Picture cursorArrow();

// An uncompressed A8R8G8B8 DirectDraw surface file of one level.
bool writeDds(const std::string& path, const Picture& picture);
// writeDds of `name` in `folder`, the path appended to `written` when given; false with *error
// set when it cannot be written.
bool writeDdsInto(const std::string& folder, const std::string& name, const Picture& picture,
                  std::vector<std::string>* written, std::string* error);

// Writes every file of the default Data folder into `folder` (made when missing; files of other
// names are left alone). The paths written are appended to `written` when given. False with
// *error set when a file cannot be written.
bool writeDataFolder(const std::string& folder, std::vector<std::string>* written = nullptr,
                     std::string* error = nullptr);

} // namespace mediagen
