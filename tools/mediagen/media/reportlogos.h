#pragma once
// The three pictures a performance report shows when "report logos" is on, under the names the
// report links by default: "tourlogosmall.jpg" (upper left, shown at 200 x 90), "aboutyou.jpg"
// (lower left) and "URLlogosmall.jpg" (lower right). The report links them relative to its own
// folder, so they are written into the start folder's "reports", beside the reports.

#include "mediagen/media/media.h"

#include <string>
#include <string_view>
#include <vector>

namespace mediagen {

inline constexpr const char* kUpperLeftLogo = "tourlogosmall.jpg";
inline constexpr const char* kLowerLeftLogo = "aboutyou.jpg";
inline constexpr const char* kLowerRightLogo = "URLlogosmall.jpg";

// A bicycle on a road under the program's name, 200 x 90.
Picture tourLogo();
// A rider's heart and pulse line, "YOUR RIDE", 160 x 60.
Picture aboutYouLogo();
// "DYNAVOR 3D" beside a wheel, 160 x 60.
Picture urlLogo();

// A baseline JPEG of the picture (alpha dropped) at the given quality (1..100); empty when the
// encoder fails.
std::string encodeJpeg(const Picture& picture, int quality = 90);

// Writes the three logos into `folder` (made when missing). A logo already there is kept: it may
// be the rider's own picture under the default name. The paths written are appended to `written`
// when given; false with *error set when one cannot be written.
bool writeReportLogos(const std::string& folder, std::vector<std::string>* written = nullptr,
                      std::string* error = nullptr);

} // namespace mediagen
