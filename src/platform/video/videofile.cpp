#include "platform/video/videofile.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <climits>
#include <cstring>
#include <mutex>
#include <vector>

namespace platform::video {
namespace {

// The plain bitmap header every AVI video format starts with; what follows it in the file is
// the codec's extra data (a palette, codec set-up).
constexpr uint32_t kBitmapHeaderSize = 40;

void initialise()
{
    // FFmpeg reports damaged input on standard error; the player answers with its result codes.
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

void setError(std::string* error, const std::string& text)
{
    if (error) {
        *error = text;
    }
}

int32_t clampToInt32(int64_t v)
{
    return int32_t(std::clamp<int64_t>(v, 0, INT32_MAX));
}

} // namespace

struct VideoFile::Impl {
    AVFormatContext* format = nullptr;
    AVPacket* packet = nullptr;
    ~Impl()
    {
        av_packet_free(&packet);
        avformat_close_input(&format);
    }
};

VideoFile::VideoFile() : m_impl(std::make_unique<Impl>()) {}
VideoFile::~VideoFile() = default;

std::unique_ptr<VideoFile> VideoFile::open(const std::string& path, std::string* error)
{
    initialise();
    std::unique_ptr<VideoFile> file(new VideoFile);
    Impl& impl = *file->m_impl;
    // Read as an AVI file from the file system, whatever the bytes look like: a file that a probe
    // would take for a playlist or a list of other files must not lead the reader anywhere else.
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    const int opened = avformat_open_input(&impl.format, path.c_str(), av_find_input_format("avi"), &options);
    av_dict_free(&options);
    if (opened < 0) {
        setError(error, "cannot open " + path + " as an AVI file");
        return nullptr;
    }
    impl.packet = av_packet_alloc();
    if (!impl.packet) {
        setError(error, "out of memory");
        return nullptr;
    }
    for (unsigned i = 0; i < impl.format->nb_streams; ++i) {
        const AVStream* st = impl.format->streams[i];
        if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(st->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
            file->m_stream = int(i);
            break;
        }
    }
    if (file->m_stream < 0) {
        return file;
    }
    const AVStream* st = impl.format->streams[file->m_stream];
    const AVCodecParameters* par = st->codecpar;
    StreamFormat& f = file->m_format;
    f.width = par->width;
    f.height = par->height;
    f.bitCount = par->bits_per_coded_sample;
    f.compression = par->codec_tag;
    f.formatSize = kBitmapHeaderSize + uint32_t(std::max(par->extradata_size, 0));
    // A sample's time stamp counts samples: the time base is scale / rate.
    f.rate = uint32_t(std::max(st->time_base.den, 0));
    f.scale = uint32_t(std::max(st->time_base.num, 1));
    f.start = st->start_time == AV_NOPTS_VALUE ? 0 : clampToInt32(st->start_time);
    int64_t length = st->nb_frames > 0 ? st->nb_frames : st->duration == AV_NOPTS_VALUE ? 0 : st->duration;
    f.length = clampToInt32(std::min<int64_t>(length, int64_t(INT32_MAX) - f.start));
    file->m_nextSample = f.start;
    return file;
}

long VideoFile::readSample(int32_t n, uint8_t* buffer, size_t capacity)
{
    if (m_stream < 0 || n < 0) {
        return -1;
    }
    Impl& impl = *m_impl;
    if (n < m_nextSample) {
        // Back to the start of the stream; the samples are then passed over up to n.
        if (av_seek_frame(impl.format, m_stream, 0, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY) < 0) {
            return -1;
        }
        m_nextSample = m_format.start;
    }
    for (;;) {
        if (av_read_frame(impl.format, impl.packet) < 0) {
            return -1;
        }
        AVPacket& p = *impl.packet;
        if (p.stream_index != m_stream) {
            av_packet_unref(&p);
            continue;
        }
        const int64_t sample = p.dts != AV_NOPTS_VALUE ? p.dts : m_nextSample;
        m_nextSample = sample + 1;
        if (sample < n) {
            av_packet_unref(&p);
            continue;
        }
        long size = -1;
        if (sample == n && p.size >= 0 && size_t(p.size) <= capacity) {
            size = p.size;
            if (size > 0) {
                std::memcpy(buffer, p.data, size_t(size));
            }
            std::memset(buffer + size, 0, kInputPadding);
        }
        av_packet_unref(&p);
        return size;
    }
}

struct FrameDecoder::Impl {
    AVCodecContext* codec = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    SwsContext* converter = nullptr;
    std::vector<uint8_t> converted; // a frame of another pixel format, as X1R5G5B5

    // The frame's pixels as X1R5G5B5 at the frame's own size: its own when it has that format,
    // else converted (kept for the next frame of that size). Null for a frame of no size or one
    // beyond kMaxDimension. The scaling is ours: swscale's conversion alone is exact.
    const uint8_t* rgb555(const AVFrame& f)
    {
        if (f.width <= 0 || f.width > kMaxDimension || f.height <= 0 || f.height > kMaxDimension) {
            return nullptr;
        }
        if (f.format == AV_PIX_FMT_RGB555LE) {
            return f.data[0];
        }
        converter = sws_getCachedContext(converter, f.width, f.height, AVPixelFormat(f.format), f.width, f.height,
                                         AV_PIX_FMT_RGB555LE, SWS_POINT, nullptr, nullptr, nullptr);
        if (!converter) {
            return nullptr;
        }
        converted.resize(size_t(f.width) * size_t(f.height) * 2);
        uint8_t* planes[4] = {converted.data(), nullptr, nullptr, nullptr};
        int strides[4] = {f.width * 2, 0, 0, 0};
        if (sws_scale(converter, f.data, f.linesize, 0, f.height, planes, strides) != f.height) {
            return nullptr;
        }
        return converted.data();
    }

    ~Impl()
    {
        sws_freeContext(converter);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
    }
};

FrameDecoder::FrameDecoder() : m_impl(std::make_unique<Impl>()) {}
FrameDecoder::~FrameDecoder() = default;

std::unique_ptr<FrameDecoder> FrameDecoder::open(const VideoFile& file, std::string* error)
{
    initialise();
    if (!file.hasVideo()) {
        setError(error, "no video stream");
        return nullptr;
    }
    const AVCodecParameters* par = file.m_impl->format->streams[file.m_stream]->codecpar;
    const AVCodec* codec = avcodec_find_decoder(par->codec_id);
    if (!codec) {
        setError(error, "no decoder for the stream's coding");
        return nullptr;
    }
    std::unique_ptr<FrameDecoder> decoder(new FrameDecoder);
    Impl& impl = *decoder->m_impl;
    impl.codec = avcodec_alloc_context3(codec);
    impl.packet = av_packet_alloc();
    impl.frame = av_frame_alloc();
    if (!impl.codec || !impl.packet || !impl.frame || avcodec_parameters_to_context(impl.codec, par) < 0) {
        setError(error, "out of memory");
        return nullptr;
    }
    impl.codec->thread_count = 1;
    if (avcodec_open2(impl.codec, codec, nullptr) < 0) {
        setError(error, "the decoder cannot be opened");
        return nullptr;
    }
    decoder->m_streamWidth = par->width;
    decoder->m_streamHeight = par->height;
    return decoder;
}

bool FrameDecoder::begin(int width, int height)
{
    auto fits = [](int v) { return v > 0 && v <= kMaxDimension; };
    if (!fits(width) || !fits(height) || !fits(m_streamWidth) || !fits(m_streamHeight)) {
        return false;
    }
    m_width = width;
    m_height = height;
    return true;
}

void FrameDecoder::end()
{
    m_width = m_height = 0;
}

int FrameDecoder::decode(const uint8_t* data, size_t size, uint8_t* out, size_t capacity)
{
    const size_t pitch = size_t(m_width) * 2;
    if (!begun() || capacity < pitch * size_t(m_height) || size > size_t(INT_MAX)) {
        return kError;
    }
    Impl& impl = *m_impl;
    impl.packet->data = const_cast<uint8_t*>(data); // read only: the decoder copies what it keeps
    impl.packet->size = int(size);
    int r = avcodec_send_packet(impl.codec, impl.packet);
    if (r == AVERROR(EAGAIN)) {
        // A frame still waiting from the sample before: it is passed over for this one.
        avcodec_receive_frame(impl.codec, impl.frame);
        av_frame_unref(impl.frame);
        r = avcodec_send_packet(impl.codec, impl.packet);
    }
    impl.packet->data = nullptr;
    impl.packet->size = 0;
    if (r < 0) {
        return kError;
    }
    r = avcodec_receive_frame(impl.codec, impl.frame);
    if (r == AVERROR(EAGAIN)) {
        return kNoPicture;
    }
    if (r < 0) {
        return kError;
    }
    AVFrame& f = *impl.frame;
    int result = kError;
    if (const uint8_t* source = impl.rgb555(f)) {
        // Nearest pixel into the output's size, rows bottom-up.
        const ptrdiff_t stride = f.format == AV_PIX_FMT_RGB555LE ? f.linesize[0] : ptrdiff_t(f.width) * 2;
        for (int y = 0; y < m_height; ++y) {
            const uint8_t* row = source + ptrdiff_t(int64_t(y) * f.height / m_height) * stride;
            uint8_t* to = out + size_t(m_height - 1 - y) * pitch;
            if (f.width == m_width) {
                std::memcpy(to, row, pitch);
                continue;
            }
            for (int x = 0; x < m_width; ++x) {
                std::memcpy(to + size_t(x) * 2, row + size_t(int64_t(x) * f.width / m_width) * 2, 2);
            }
        }
        result = kPicture;
    }
    av_frame_unref(&f);
    return result;
}

} // namespace platform::video
