#pragma once
// The intro's media: a short animation (a road in rolling country, a rider coming into view
// from the left and riding on, the program's name appearing above) as "Intro.avi", the texture
// it plays into ("Intro1"), and the music played with it ("intro2.wav").

#include "mediagen/media/media.h"

#include <string>
#include <vector>

namespace mediagen {

inline constexpr int kIntroSize = 256;
inline constexpr int kIntroFrames = 190; // the player shows samples 1 to 180
inline constexpr int kIntroRate = 30;
inline constexpr int kIntroSoundRate = 22050;

// Frame n of the animation, 256 x 256, opaque, rows top first. Frame 0 is black; from frame 1
// the road is in view and the rider rides in.
Picture introFrame(int n);
// An AVI file of the pictures (all one size, a multiple of 4 on each side) coded with Microsoft
// Video 1 at `rate` frames a second; the first two samples are key frames (a player may start
// with either), the others hold what changed.
std::string videoFile(const std::vector<Picture>& frames, int rate);
// "Intro.avi": the animation's frames 0 .. kIntroFrames - 1.
const std::string& introVideo();
// "Intro1": what the intro's texture shows before the first frame arrives, the animation's frame
// 1 stored as the video stores its frames (rows bottom-up).
Picture introTexture();
// "intro2.wav": 16-bit mono PCM at kIntroSoundRate Hz, a rush of air as the rider comes in and
// a bright chord when the name appears.
const std::string& introSound();

// A mono 16-bit PCM RIFF WAVE.
std::string waveFile16(const std::vector<int16_t>& samples, int rate);

} // namespace mediagen
