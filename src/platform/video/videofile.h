#pragma once
// Video files read sample by sample and decoded frame by frame: the first video stream of an AVI
// file (read from the file system only, through FFmpeg), each sample (one stored frame) read
// into the caller's buffer, and a decoder that turns a sample into a picture of a chosen size in
// 16-bit X1R5G5B5 pixels with the rows bottom-up, as a device-independent bitmap stores them.
//
// The stream's format is reported as the container keeps it: for an AVI file, a 40-byte bitmap
// header followed by whatever the codec or palette adds (formatSize counts both).
//
// Nothing written goes past the caller's buffers: a sample larger than the buffer is not read,
// and a decoded frame of any size is scaled to the output size. One thread at a time.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace platform::video {

// A four-character code as the little-endian word of its bytes.
constexpr uint32_t fourcc(char a, char b, char c, char d)
{
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}

// Bytes that must follow a sample in its buffer (readable, left zero) for the decoders, which
// read ahead in whole words.
inline constexpr size_t kInputPadding = 64;
// The largest frame width or height decoded.
inline constexpr int kMaxDimension = 4096;

struct StreamFormat {
    int width = 0;            // pixels, as the container reports
    int height = 0;
    int bitCount = 0;         // bits per pixel of the stored frames
    uint32_t compression = 0; // four-character code of the coding; 0 for uncompressed
    uint32_t formatSize = 0;  // bytes of the format: 40 for a plain bitmap header
    uint32_t rate = 0;        // frames per second = rate / scale
    uint32_t scale = 1;
    int32_t start = 0;        // the first sample
    int32_t length = 0;       // the number of samples
};

class VideoFile {
public:
    // Opens the file for reading; null with *error set when it cannot be opened or is not an AVI
    // file.
    static std::unique_ptr<VideoFile> open(const std::string& path, std::string* error = nullptr);
    ~VideoFile();
    VideoFile(const VideoFile&) = delete;
    VideoFile& operator=(const VideoFile&) = delete;

    // True when the file has a video stream (the first one is used).
    bool hasVideo() const { return m_stream >= 0; }
    const StreamFormat& format() const { return m_format; }

    // Reads sample n of the video stream into `buffer`, which holds `capacity` bytes plus
    // kInputPadding (zeroed behind the sample). Returns the sample's size, or -1 when the file has
    // no such sample, it cannot be read, or it is larger than `capacity`.
    long readSample(int32_t n, uint8_t* buffer, size_t capacity);

private:
    friend class FrameDecoder;
    struct Impl;
    VideoFile();

    std::unique_ptr<Impl> m_impl;
    int m_stream = -1;
    StreamFormat m_format;
    int64_t m_nextSample = 0; // the sample the next packet of the stream is expected to hold
};

// Decodes the samples of one file's video stream.
class FrameDecoder {
public:
    // Results of decode.
    static constexpr int kPicture = 0;   // a frame was written
    static constexpr int kNoPicture = 1; // the decoder holds the frame back (nothing written)
    static constexpr int kError = -1;    // not begun, damaged data, or a frame that cannot be scaled

    // A decoder for the file's video stream; null with *error set when none is installed for its
    // coding or it cannot be opened.
    static std::unique_ptr<FrameDecoder> open(const VideoFile& file, std::string* error = nullptr);
    ~FrameDecoder();
    FrameDecoder(const FrameDecoder&) = delete;
    FrameDecoder& operator=(const FrameDecoder&) = delete;

    // Prepares pictures of width x height; false when the stream's frames cannot be decoded to
    // that size (a size of nothing or beyond kMaxDimension, on either side).
    bool begin(int width, int height);
    void end();
    bool begun() const { return m_width > 0; }

    // Decodes one sample (`size` bytes followed by kInputPadding readable ones) into `out`, which
    // holds `capacity` bytes: width * height X1R5G5B5 pixels, rows bottom-up. A capacity smaller
    // than that is refused.
    int decode(const uint8_t* data, size_t size, uint8_t* out, size_t capacity);

private:
    struct Impl;
    FrameDecoder();

    std::unique_ptr<Impl> m_impl;
    int m_streamWidth = 0;
    int m_streamHeight = 0;
    int m_width = 0;
    int m_height = 0;
};

} // namespace platform::video
