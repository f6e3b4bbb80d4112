/*
 * Turns the samples of a video file into 16-bit pictures and copies them into a texture. Opening
 * runs through the stream set-up to the decoder, and a failure on the way comes back as a result
 * code. Play begins decoding and sets the started flag that NextFrame requires; NextFrame then
 * reads a sample into the read buffer, decodes it into one of two frame buffers and uploads it.
 * Reopening and closing both go through releaseStream, which clears the play state and the
 * decoder.
 */
#include "scene/video.h"

#include "platform/gfx/device.h"
#include "platform/sys/clock.h"
#include "scene/tex.h"

#include <cstring>

namespace gfx = platform::gfx;
namespace video = platform::video;

namespace {

// 512 bytes a row; 256 such rows make 131072 bytes, exactly kBufferSize.
constexpr uint32_t kPitch = Video::kFrameSize * 2;

} // namespace

Video::Video()
{
    for (std::vector<uint8_t>& frame : m_Frames) {
        frame.assign(kBufferSize, 0);
    }
}

Video::~Video()
{
    Close();
}

int Video::Open(const char* path)
{
    Close();
    m_File = path ? video::VideoFile::open(path) : nullptr;
    if (!m_File) {
        return kFailed;
    }
    return OpenStream() == 0 ? 0 : kFailed;
}

void Video::releaseStream()
{
    // The play flags fall with the stream, or Play on the next stream would return early and never
    // begin decoding.
    m_Playing = false;
    m_Started = false;
    m_StartTime = -1;
    m_Decompressing = false;
    CloseDecompressor();
    m_Stream = false;
}

int Video::OpenStream()
{
    // The stream taken before, with its decoder, goes first.
    releaseStream();
    if (!m_File || !m_File->hasVideo()) {
        return kFailed;
    }
    m_Stream = true;
    const video::StreamFormat& format = m_File->format();
    // A zero scale cannot be divided by and gives a rate of 0; rate 30 over scale 2 gives 15
    // frames a second.
    m_FrameRate = format.scale ? float(format.rate) / float(format.scale) : 0.0f;
    m_NominalRate = m_FrameRate;
    return PrepareStream();
}

int Video::PrepareStream()
{
    if (!m_Stream) {
        return kNoStream;
    }
    const video::StreamFormat& format = m_File->format();
    m_Started = false;
    m_StartTime = -1;
    m_Sample = m_FirstSample = format.start;
    m_LastShown = format.start - 1;
    // Added in 64 bits so that a large start and length do not overflow on the way; start 0 and
    // length 100 give 99.
    m_LastSample = int(int64_t(format.start) + format.length - 1);
    if (format.formatSize != 40) {
        return kFailed; // a palette or codec data after the bitmap header
    }
    if (OpenDecompressor(0) != 0) {
        CloseDecompressor();
        return kNoDecompressor;
    }
    // Allocated after OpenDecompressor, which empties this buffer through CloseDecompressor. The
    // padding lies past the kBufferSize bytes offered to readSample, so even a full sample has it
    // behind.
    m_ReadBuffer.assign(kBufferSize + video::kInputPadding, 0);
    m_Skipped = 0;
    return 0;
}

int32_t Video::OpenDecompressor(uint32_t handler)
{
    CloseDecompressor();
    m_Handler = handler ? handler : m_File->format().compression;
    if (m_Handler == video::fourcc('I', 'V', '4', '1')) {
        m_Handler = video::fourcc('i', 'v', '4', '1');
    }
    m_Decompressor = video::FrameDecoder::open(*m_File);
    return m_Decompressor ? 0 : kNoCompressor;
}

void Video::CloseDecompressor()
{
    m_ReadBuffer.clear();
    m_ReadBuffer.shrink_to_fit();
    m_Decompressor.reset();
    m_Decompressing = false;
}

bool Video::Start()
{
    bool ok = Play();
    m_Playing = ok;
    return ok;
}

bool Video::Play()
{
    if (!m_Stream) {
        return false;
    }
    if (m_Playing) {
        return true;
    }
    m_Playing = true;
    // The system clock needs no finer timer resolution while playing.
    if (BeginDecompress()) {
        m_StartTime = int(platform::sys::nowMs());
        m_Started = true;
        const video::StreamFormat& format = m_File->format();
        // Milliseconds from sample 0 to the current one: sample 30 at rate 15 and scale 1 gives 30
        // * 1000 * 1 / 15 = 2000.
        m_StartSampleTime = format.rate ? int(int64_t(m_Sample) * 1000 * format.scale / format.rate) : 0;
        m_StartSample = m_Sample;
    } else {
        // m_Playing stays set here, so Play still returns true, while NextFrame answers
        // kNotStarted.
        m_Decompressing = false;
        m_Started = false;
        m_StartTime = -1;
    }
    return true;
}

bool Video::BeginDecompress()
{
    m_Decompressing = m_Decompressor && m_Decompressor->begin(kFrameSize, kFrameSize);
    return m_Decompressing;
}

int Video::NextFrame(Tex* target, gfx::Device* device)
{
    m_Target = target;
    m_Device = device;
    if (!m_Started) {
        return kNotStarted;
    }
    if (m_Playing) {
        // Advancing comes before the read, so the next call passes over a sample that failed
        // instead of trying it again.
        ++m_Sample;
    }
    if (m_Sample > kLastSample) {
        m_Sample = kLastSample + 1; // stays put: nothing more is read
        return 0;
    }
    const long size = m_File->readSample(m_Sample, m_ReadBuffer.data(), kBufferSize);
    if (size < 0) {
        return kReadFailed;
    }
    if (DecompressFrame(m_ReadBuffer.data(), size_t(size), kHurryUp) != 0) {
        return kNoDecompressor;
    }
    // Also reached when the decoder held its picture back, since DecompressFrame answers 0 for
    // that too.
    m_LastShown = m_Sample;
    return 0;
}

int Video::DecompressFrame(const uint8_t* data, size_t size, uint32_t)
{
    if (!m_Decompressing) {
        return 0;
    }
    // Every frame is decoded in full: the decoders have no cheaper way through a frame.
    std::vector<uint8_t>& frame = m_Frames[m_NextBuffer];
    const int result = m_Decompressor->decode(data, size, frame.data(), frame.size());
    if (result == video::FrameDecoder::kNoPicture) {
        return 0; // the decoder shows this frame later; the texture keeps the last one
    }
    if (result != video::FrameDecoder::kPicture) {
        return result;
    }
    m_LastFrame = frame.data();
    if (m_Target && m_Device) {
        upload(frame.data());
    }
    // Switched only after a picture, so the next decode never writes into the buffer m_LastFrame
    // points to.
    m_NextBuffer ^= 1;
    return 0;
}

void Video::upload(const uint8_t* frame)
{
    std::shared_ptr<gfx::Texture> surface = m_Target->GetSurfaceAddRef();
    if (!surface) {
        return;
    }
    const int w = surface->width(), h = surface->height();
    if (w == kFrameSize && h == kFrameSize) {
        const gfx::Rect all{0, 0, kFrameSize, kFrameSize};
        surface->upload(frame, gfx::Format::X1R5G5B5, kPitch, &all);
        return;
    }
    // A target of another size takes the frame resampled to its own size (nearest pixel).
    m_Scaled.resize(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y) {
        // Dividing before multiplying by kPitch keeps the offset on a whole row: with h = 128, y =
        // 3 gives row 6, byte 3072.
        const uint8_t* row = frame + size_t(y) * kFrameSize / size_t(h) * kPitch;
        for (int x = 0; x < w; ++x) {
            std::memcpy(&m_Scaled[size_t(y) * size_t(w) + size_t(x)], row + size_t(x) * kFrameSize / size_t(w) * 2, 2);
        }
    }
    surface->upload(m_Scaled.data(), gfx::Format::X1R5G5B5, uint32_t(w) * 2);
}

void Video::Close()
{
    m_Playing = false;
    // The decoder was opened from the file, so it is released before the file is.
    releaseStream();
    m_File.reset();
    m_Target = nullptr;
    m_Device = nullptr;
}
