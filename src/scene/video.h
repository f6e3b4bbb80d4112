#pragma once
// Plays the video stream of an AVI file frame by frame into a 256 x 256 texture (the intro's
// ".\Data\Intro.avi"): Open, Start, then one NextFrame per tick, then Close. Each NextFrame reads
// and shows exactly one sample, whatever the time: the first shown is the stream's start + 1, and
// samples above 180 are never read.
//
// Frames are decoded into two 128 KB buffers used in turn (256 x 256 pixels of 16 bits, rows
// bottom-up as the file's bitmaps store them, which is why the intro draws its quad with the
// texture upside down) and uploaded into the whole target texture. Every frame is scaled to
// 256 x 256 by the decoder, whatever size the file gives, so nothing is written past the
// buffers; a sample larger than the 128 KB read buffer is not read.
//
// Results: 0 success, -1 (the file cannot be opened, it has no video stream, or its format is not
// a plain 40-byte bitmap header), -20 (no stream), -21 (no decoder for the stream, the decoder
// refuses it, or a frame fails to decode), -23 (NextFrame before Start), -24 (a sample cannot be
// read, for instance past the end of a stream).
//
// GUI thread only. No allocation per frame: the buffers are allocated once.

#include "platform/video/videofile.h"

#include <cstdint>
#include <memory>
#include <vector>

class Tex;
namespace platform::gfx {
class Device;
}

class Video {
public:
    static constexpr int kFrameSize = 256;
    static constexpr size_t kBufferSize = 0x20000;   // 128 KB: one frame of 256 x 256 x 16 bits
    static constexpr int kLastSample = 180;          // samples above it are never read
    static constexpr uint32_t kHurryUp = 0x08000000; // the decoder may skip its work for this frame

    static constexpr int kFailed = -1;
    static constexpr int kNoStream = -20;
    static constexpr int kNoDecompressor = -21;
    static constexpr int kNotStarted = -23;
    static constexpr int kReadFailed = -24;
    // What opening a decoder answers when none is installed for the stream's coding.
    static constexpr int32_t kNoCompressor = int32_t(0x80044071);

    // Allocates the two frame buffers.
    Video();
    virtual ~Video();
    Video(const Video&) = delete;
    Video& operator=(const Video&) = delete;

    // Opens the file (closing one open before) and its first video stream.
    int Open(const char* path);
    // Takes the first video stream of the open file (releasing one taken before) and prepares it.
    int OpenStream();
    int PrepareStream();
    // Opens a decoder for the stream's coding (`handler` 0: the format's own); closes the one
    // before. 0, or kNoCompressor.
    int32_t OpenDecompressor(uint32_t handler);
    void CloseDecompressor();
    // Play, and the player counts as playing.
    bool Start();
    // False without a stream; true at once when already playing. Otherwise starts decoding and
    // takes the start time (not started when decoding cannot begin); true.
    bool Play();
    bool BeginDecompress();
    // The next frame into the target texture (on the device); see the results above.
    int NextFrame(Tex* target, platform::gfx::Device* device);
    // Decodes one sample into the current frame buffer and uploads it into the target, when one
    // is set; the buffers alternate. Nothing without decoding begun. The decoder's result.
    int DecompressFrame(const uint8_t* data, size_t size, uint32_t flags);
    void Close();

    bool IsOpen() const { return m_File != nullptr; }
    bool HasStream() const { return m_Stream; }
    bool IsPlaying() const { return m_Playing; }
    bool IsStarted() const { return m_Started; }
    bool IsDecompressing() const { return m_Decompressing; }
    float FrameRate() const { return m_FrameRate; }
    int Sample() const { return m_Sample; }
    int LastShown() const { return m_LastShown; }
    int FirstSample() const { return m_FirstSample; }
    int LastSample() const { return m_LastSample; }
    int StartTime() const { return m_StartTime; }
    uint32_t Handler() const { return m_Handler; }
    // The frame decoded last (kBufferSize bytes of X1R5G5B5, rows bottom-up); null before the first.
    const uint8_t* LastFrame() const { return m_LastFrame; }

private:
    void releaseStream();
    // Uploads a decoded frame into the whole of the target's surface.
    void upload(const uint8_t* frame);

    std::unique_ptr<platform::video::VideoFile> m_File;
    bool m_Stream = false;
    float m_FrameRate = 0.0f;
    float m_NominalRate = 0.0f;
    Tex* m_Target = nullptr;
    platform::gfx::Device* m_Device = nullptr;
    int m_StartTime = -1;
    bool m_Started = false;
    int m_StartSampleTime = 0;
    int m_StartSample = 0;
    int m_Sample = 0;
    int m_LastShown = -1;
    int m_FirstSample = 0;
    int m_LastSample = -1;
    int m_Skipped = 0;
    std::vector<uint8_t> m_ReadBuffer; // one stored frame, and the decoder's padding
    std::unique_ptr<platform::video::FrameDecoder> m_Decompressor;
    uint32_t m_Handler = 0;
    bool m_Decompressing = false;
    bool m_Playing = false;

    std::vector<uint8_t> m_Frames[2];
    int m_NextBuffer = 0;
    const uint8_t* m_LastFrame = nullptr;
    std::vector<uint16_t> m_Scaled; // a frame resampled for a target of another size
};
