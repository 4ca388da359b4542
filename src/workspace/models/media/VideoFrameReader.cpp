#include "workspace/models/media/VideoFrameReader.h"

#include "platform/files/RegularFile.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/version.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>

namespace sorvane::workspace {

namespace {

// Containers of ordinary video and audio files. Playlist and list formats
// (hls, concat, ffconcat, image sequences) are left out: they name other
// files or URLs to open.
constexpr const char* allowedFormats =
    "mov,mp4,m4a,3gp,3g2,mj2,matroska,webm,avi,flv,mpegts,mpeg,mpegvideo,ogg,asf,mp3,wav,flac,aac,h264,hevc,m4v";

struct FormatCloser {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
struct CodecCloser {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct FrameFreer {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketFreer {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct ScaleFreer {
    void operator()(SwsContext* context) const { sws_freeContext(context); }
};

/// Clockwise quarter turns the display matrix asks for.
int quarterTurnsOf(const AVStream* stream) {
    const auto* matrix = reinterpret_cast<const std::int32_t*>(
        av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr));
    if (!matrix) return 0;
    const double counterClockwise = av_display_rotation_get(matrix);
    if (std::isnan(counterClockwise)) return 0;
    const long clockwise = ((std::lround(-counterClockwise) % 360) + 360) % 360;
    return static_cast<int>(((clockwise + 45) / 90) % 4);
}

RgbImage rotated(const RgbImage& image, int quarterTurns) {
    if (quarterTurns == 0) return image;
    RgbImage out;
    const bool swap = quarterTurns % 2 == 1;
    out.width = swap ? image.height : image.width;
    out.height = swap ? image.width : image.height;
    out.pixels.resize(image.pixels.size());
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            int nx = x, ny = y;
            if (quarterTurns == 1) {
                nx = image.height - 1 - y;
                ny = x;
            } else if (quarterTurns == 2) {
                nx = image.width - 1 - x;
                ny = image.height - 1 - y;
            } else {
                nx = y;
                ny = image.width - 1 - x;
            }
            std::copy_n(&image.pixels[(static_cast<std::size_t>(y) * image.width + x) * 3], 3,
                        &out.pixels[(static_cast<std::size_t>(ny) * out.width + nx) * 3]);
        }
    }
    return out;
}

}  // namespace

struct VideoFrameReader::State {
    std::unique_ptr<AVFormatContext, FormatCloser> format;
    std::unique_ptr<AVCodecContext, CodecCloser> codec;
    AVStream* stream = nullptr;
    int streamIndex = -1;
    int quarterTurns = 0;

    // Where the decoder stands after the last frameAt, so that the next,
    // later time can go on decoding instead of seeking back to a keyframe
    // (in a clip with one keyframe, every seek decodes from its start).
    bool positioned = false;
    // The last frame looked at before or at the last time, and its times.
    std::unique_ptr<AVFrame, FrameFreer> last{av_frame_alloc()};
    double lastAt = 0;
    double lastUntil = -1;
    // A frame taken from the decoder after `last` and not yet used.
    std::unique_ptr<AVFrame, FrameFreer> pending{av_frame_alloc()};
    bool hasPending = false;
    // The timestamp of the newest frame taken from the decoder.
    std::int64_t newestPts = AV_NOPTS_VALUE;
};

VideoFrameReader::VideoFrameReader(std::unique_ptr<State> state) : state_(std::move(state)) {}
VideoFrameReader::~VideoFrameReader() = default;

std::unique_ptr<VideoFrameReader> VideoFrameReader::open(const std::filesystem::path& path) {
    // Opening a pipe or a device waits for its other end, for good if none comes.
    if (!platform::isRegularFile(path)) return nullptr;
    // Broken or refused files are ordinary input here, not worth a line on stderr each.
    av_log_set_level(AV_LOG_FATAL);
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    av_dict_set(&options, "format_whitelist", allowedFormats, 0);
    AVFormatContext* raw = nullptr;
    // The "file:" prefix keeps a colon in the name from reading as a protocol.
    const std::string url = "file:" + std::filesystem::absolute(path).string();
    const int opened = avformat_open_input(&raw, url.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (opened < 0) return nullptr;
    auto state = std::make_unique<State>();
    state->format.reset(raw);
    if (avformat_find_stream_info(raw, nullptr) < 0) return nullptr;
    const AVCodec* decoder = nullptr;
    state->streamIndex = av_find_best_stream(raw, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (state->streamIndex < 0 || !decoder) return nullptr;
    state->stream = raw->streams[state->streamIndex];
    // A cover picture in an audio file is a still, not a video track.
    if (state->stream->disposition & AV_DISPOSITION_ATTACHED_PIC) return nullptr;
    state->codec.reset(avcodec_alloc_context3(decoder));
    if (!state->codec || avcodec_parameters_to_context(state->codec.get(), state->stream->codecpar) < 0) return nullptr;
    if (avcodec_open2(state->codec.get(), decoder, nullptr) < 0) return nullptr;
    state->quarterTurns = quarterTurnsOf(state->stream);
    return std::unique_ptr<VideoFrameReader>(new VideoFrameReader(std::move(state)));
}

double VideoFrameReader::durationSeconds() const {
    const auto* format = state_->format.get();
    if (format->duration != AV_NOPTS_VALUE && format->duration > 0) {
        return static_cast<double>(format->duration) / AV_TIME_BASE;
    }
    if (state_->stream->duration != AV_NOPTS_VALUE && state_->stream->duration > 0) {
        return static_cast<double>(state_->stream->duration) * av_q2d(state_->stream->time_base);
    }
    return 0;
}

std::optional<RgbImage> VideoFrameReader::frameAt(double seconds, double tolerance, int maxSide) {
    auto& state = *state_;
    const double earliest = std::max(0.0, seconds - tolerance);
    const AVRational timeBase = state.stream->time_base;
    const std::int64_t startPts = state.stream->start_time == AV_NOPTS_VALUE ? 0 : state.stream->start_time;
    const auto target = startPts + static_cast<std::int64_t>(std::floor(earliest / av_q2d(timeBase)));
    const auto secondsOf = [&](const AVFrame& frame) {
        const std::int64_t pts = frame.best_effort_timestamp == AV_NOPTS_VALUE ? frame.pts : frame.best_effort_timestamp;
        return pts == AV_NOPTS_VALUE ? earliest : static_cast<double>(pts - startPts) * av_q2d(timeBase);
    };
    const auto shownUntil = [&](const AVFrame& frame, double at) {
#if LIBAVUTIL_VERSION_MAJOR >= 58
        const std::int64_t shown = frame.duration;
#else
        const std::int64_t shown = frame.pkt_duration;
#endif
        return at + static_cast<double>(std::max<std::int64_t>(shown, 0)) * av_q2d(timeBase);
    };

    std::unique_ptr<AVFrame, FrameFreer> frame(av_frame_alloc());
    // The last frame before the window and the time its display ends: a
    // picture that stands still (a slide, a still screen) is on screen until
    // then, though no later frame follows it.
    std::unique_ptr<AVFrame, FrameFreer> earlier(av_frame_alloc());
    double earlierUntil = -1;

    // Going on from where the decoder stands gives the frames a seek would,
    // and is never more work when the seek would land on a keyframe at or
    // before the newest frame decoded.
    bool goOn = false;
    if (state.positioned && state.last->data[0] && state.lastAt < earliest && state.newestPts != AV_NOPTS_VALUE) {
        const int entry = av_index_search_timestamp(state.stream, target, AVSEEK_FLAG_BACKWARD);
        const AVIndexEntry* keyframe = entry >= 0 ? avformat_index_get_entry(state.stream, entry) : nullptr;
        goOn = keyframe && keyframe->timestamp <= state.newestPts;
    }
    state.positioned = false;
    if (goOn) {
        av_frame_move_ref(earlier.get(), state.last.get());
        earlierUntil = state.lastUntil;
    } else {
        av_frame_unref(state.last.get());
        av_frame_unref(state.pending.get());
        state.hasPending = false;
        state.newestPts = AV_NOPTS_VALUE;
        if (av_seek_frame(state.format.get(), state.streamIndex, target, AVSEEK_FLAG_BACKWARD) < 0) return std::nullopt;
        avcodec_flush_buffers(state.codec.get());
    }

    std::unique_ptr<AVPacket, PacketFreer> packet(av_packet_alloc());
    bool found = false;
    bool draining = false;
    bool ended = false;
    for (;;) {
        int received = 0;
        if (state.hasPending) {
            av_frame_move_ref(frame.get(), state.pending.get());
            state.hasPending = false;
        } else {
            received = avcodec_receive_frame(state.codec.get(), frame.get());
            if (received == 0) {
                state.newestPts = frame->best_effort_timestamp == AV_NOPTS_VALUE ? frame->pts : frame->best_effort_timestamp;
            }
        }
        if (received == 0) {
            const double at = secondsOf(*frame);
            if (at + 1e-6 >= earliest) {
                // A frame past the window is not yet on screen at t: where
                // frames are seconds apart, the one before it still shows.
                found = true;
                if (at > seconds + tolerance + 1e-6 && earlier->data[0] && seconds < earlierUntil) found = false;
                break;
            }
            earlierUntil = shownUntil(*frame, at);
            av_frame_unref(earlier.get());
            av_frame_move_ref(earlier.get(), frame.get());
            continue;
        }
        if (received == AVERROR_EOF || draining) {
            ended = true;
            break;
        }
        if (received != AVERROR(EAGAIN)) return std::nullopt;
        const int read = av_read_frame(state.format.get(), packet.get());
        if (read < 0) {
            draining = true;
            avcodec_send_packet(state.codec.get(), nullptr);
            continue;
        }
        if (packet->stream_index == state.streamIndex) avcodec_send_packet(state.codec.get(), packet.get());
        av_packet_unref(packet.get());
    }

    if (!found) {
        // The stream ended, or its next frame comes later: the picture before
        // counts only while it is still shown.
        if (!earlier->data[0] || !(seconds < earlierUntil)) return std::nullopt;
        if (!ended) {
            // The later frame is the next one for a later time.
            av_frame_move_ref(state.pending.get(), frame.get());
            state.hasPending = true;
        }
        av_frame_unref(frame.get());
        av_frame_move_ref(frame.get(), earlier.get());
    }
    // A drained decoder starts again from a seek.
    if (!ended && av_frame_ref(state.last.get(), frame.get()) == 0) {
        state.lastAt = secondsOf(*frame);
        state.lastUntil = shownUntil(*frame, state.lastAt);
        state.positioned = true;
    }

    const int width = frame->width, height = frame->height;
    if (width <= 0 || height <= 0) return std::nullopt;
    const double scale = std::min(1.0, static_cast<double>(maxSide) / std::max(width, height));
    RgbImage image;
    image.width = std::max(1, static_cast<int>(std::lround(width * scale)));
    image.height = std::max(1, static_cast<int>(std::lround(height * scale)));
    image.pixels.resize(static_cast<std::size_t>(image.width) * image.height * 3);
    std::unique_ptr<SwsContext, ScaleFreer> scaler(
        sws_getContext(width, height, static_cast<AVPixelFormat>(frame->format), image.width, image.height, AV_PIX_FMT_RGB24,
                       SWS_AREA, nullptr, nullptr, nullptr));
    if (!scaler) return std::nullopt;
    std::uint8_t* planes[] = {image.pixels.data()};
    const int strides[] = {image.width * 3};
    if (sws_scale(scaler.get(), frame->data, frame->linesize, 0, height, planes, strides) <= 0) return std::nullopt;
    return rotated(image, state_->quarterTurns);
}

}  // namespace sorvane::workspace
