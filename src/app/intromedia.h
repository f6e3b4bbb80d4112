#pragma once
// What the intro plays: the video of a file, frame by frame into a texture, and a sound beside
// it. The program's own is the scene's video player with the sound output (makeIntroMedia);
// tests give the intro a recording double.
//
// GUI thread only.

#include <memory>

class Tex;
namespace platform::gfx {
class Device;
}

class IntroMedia {
public:
    virtual ~IntroMedia() = default;
    // Opens the file and takes its first video stream, ready to start: 0, or the player's failure
    // code (the file cannot be read, it has no video, or its coding cannot be decoded).
    virtual int Open(const char* path) = 0;
    // Starts the playback; the frames follow one per NextFrame.
    virtual bool Start() = 0;
    // Decodes the next frame into the target texture on the device: 0, or the player's failure
    // code (the texture then keeps the frame it had).
    virtual int NextFrame(Tex* target, platform::gfx::Device* device) = 0;
    // Stops and lets go of the file.
    virtual void Close() = 0;
    // Plays a WAVE file (a path as the program spells it) without waiting; a file that cannot be
    // read or played plays nothing.
    virtual void PlaySound(const char* path) = 0;
    // Stops the sound still playing, if any.
    virtual void StopSound() = 0;
};

std::unique_ptr<IntroMedia> makeIntroMedia();
