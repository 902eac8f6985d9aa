#include "platform/video/video_file.h"

#include <algorithm>
#include <cctype>

#include "platform/picture/screen_picture.h"

#if GOURDFRAY_HAVE_FFMPEG
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include "platform/picture/scaling.h"
#include "platform/system/system.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}
#endif

namespace gourdfray {

std::optional<VideoFormat> videoFormatOf(std::string_view path) {
    auto endsWith = [&](std::string_view ending) {
        if (path.size() <= ending.size()) return false;
        const std::string_view tail = path.substr(path.size() - ending.size());
        return std::equal(tail.begin(), tail.end(), ending.begin(),
                          [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
    };
    if (endsWith(".mp4")) return VideoFormat::Mp4;
    if (endsWith(".webm")) return VideoFormat::WebM;
    if (endsWith(".gif")) return VideoFormat::Gif;
    return std::nullopt;
}

VideoShape videoShape(bool squarePixels) {
    if (squarePixels) return {pictureWidth, pictureHeight};
    return {1440, 1080};
}

#if !GOURDFRAY_HAVE_FFMPEG

bool videoBuiltIn() { return false; }

std::unique_ptr<VideoFile> openVideoFile(const std::string&, bool, std::string& error) {
    error = "--video is not built into this gourdfray: it was built without FFmpeg's libraries "
            "(libavformat-dev, libavcodec-dev, libavutil-dev)";
    return nullptr;
}

#else

bool videoBuiltIn() { return true; }

namespace {

// FFmpeg's libraries are opened only when a video is made: linked, their
// hundred and more dependencies would be loaded into every game, some
// 20 MB and 50 ms before the title shows.
struct Ffmpeg {
#define GOURDFRAY_FFMPEG_FUNCTIONS(X) \
    X(av_channel_layout_copy) \
    X(av_channel_layout_default) \
    X(av_dict_free) \
    X(av_dict_set) \
    X(av_frame_alloc) \
    X(av_frame_free) \
    X(av_frame_get_buffer) \
    X(av_frame_make_writable) \
    X(av_frame_unref) \
    X(av_interleaved_write_frame) \
    X(av_log_set_level) \
    X(av_opt_set_int) \
    X(av_packet_alloc) \
    X(av_packet_free) \
    X(av_packet_rescale_ts) \
    X(av_strdup) \
    X(av_strerror) \
    X(av_write_trailer) \
    X(avcodec_alloc_context3) \
    X(avcodec_find_encoder) \
    X(avcodec_find_encoder_by_name) \
    X(avcodec_free_context) \
    X(avcodec_open2) \
    X(avcodec_parameters_from_context) \
    X(avcodec_receive_packet) \
    X(avcodec_send_frame) \
    X(avformat_alloc_output_context2) \
    X(avformat_free_context) \
    X(avformat_new_stream) \
    X(avformat_write_header) \
    X(avio_closep) \
    X(avio_open)

#define GOURDFRAY_FFMPEG_POINTER(name) decltype(&::name) name = nullptr;
    GOURDFRAY_FFMPEG_FUNCTIONS(GOURDFRAY_FFMPEG_POINTER)
#undef GOURDFRAY_FFMPEG_POINTER
    std::string error;  // why they could not be opened
};

// What a user is told to install when they are missing: a package names
// its own packages at build time.
#ifndef GOURDFRAY_VIDEO_PACKAGES
#define GOURDFRAY_VIDEO_PACKAGES "FFmpeg's libavformat, libavcodec and libavutil"
#endif

const Ffmpeg& ffmpeg() {
    static const Ffmpeg loaded = [] {
        Ffmpeg f;
        // The versions the program was built against, by their sonames.
        const std::pair<const char*, int> names[] = {{"avutil", LIBAVUTIL_VERSION_MAJOR},
                                                     {"avcodec", LIBAVCODEC_VERSION_MAJOR},
                                                     {"avformat", LIBAVFORMAT_VERSION_MAJOR}};
        std::vector<void*> libraries;
        for (const auto& [name, major] : names) {
            std::string why;
            void* library = openLibrary(name, major, why);
            if (!library) {
                f.error = "--video needs FFmpeg's libraries: " + why + "; install " GOURDFRAY_VIDEO_PACKAGES;
                return f;
            }
            libraries.push_back(library);
        }
        auto find = [&](const char* symbol) -> void* {
            for (void* library : libraries)
                if (void* at = librarySymbol(library, symbol)) return at;
            if (f.error.empty()) f.error = std::string("--video: FFmpeg's libraries here lack ") + symbol;
            return nullptr;
        };
#define GOURDFRAY_FFMPEG_FIND(name) f.name = reinterpret_cast<decltype(&::name)>(find(#name));
        GOURDFRAY_FFMPEG_FUNCTIONS(GOURDFRAY_FFMPEG_FIND)
#undef GOURDFRAY_FFMPEG_FIND
        return f;
    }();
    return loaded;
}


std::string avError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    ffmpeg().av_strerror(code, text, sizeof text);
    return text;
}

// A palette index for each VGA colour: its components are 0x00, 0x55, 0xAA
// or 0xFF, so their top two bits tell them apart.
struct PaletteIndex {
    std::array<std::uint8_t, 64> of{};
    PaletteIndex() {
        for (std::size_t i = 0; i < vgaPalette.size(); ++i) of[key(vgaPalette[i])] = std::uint8_t(i);
    }
    static std::size_t key(Rgb p) { return std::size_t(p.red >> 6) << 4 | std::size_t(p.green >> 6) << 2 | (p.blue >> 6); }
};

class FfmpegVideoFile final : public VideoFile {
public:
    FfmpegVideoFile(std::string path, VideoFormat format, bool squarePixels)
        : path_(std::move(path)), format_(format), shape_(videoShape(squarePixels)), squarePixels_(squarePixels) {}

    ~FfmpegVideoFile() override {
        release();
        if (!placed_ && !temporary_.empty()) removeFile(temporary_);
    }

    bool open(std::string& error);
    void frame(const Rgb* picture, int firstLine, int lastLine) override;
    void sound(const std::int16_t* samples, std::size_t n) override;
    bool finish(std::string& error) override;
    const std::string& fault() const override { return fault_; }

private:
    bool openVideo(std::string& error);
    bool openSound(std::string& error);
    void convert(const Rgb* picture, int firstLine, int lastLine);
    void send(AVCodecContext* codec, AVStream* stream, AVFrame* frame);
    void sendSound(std::size_t n);
    void failed(const std::string& what, int code);
    void release();

    std::string path_;
    VideoFormat format_;
    VideoShape shape_;
    bool squarePixels_;
    std::string temporary_;  // written there, renamed to path_ at the end
    bool placed_ = false;
    std::string fault_;

    AVFormatContext* output_ = nullptr;
    AVCodecContext* video_ = nullptr;
    AVCodecContext* audio_ = nullptr;
    AVStream* videoStream_ = nullptr;
    AVStream* audioStream_ = nullptr;
    AVFrame* picture_ = nullptr;
    AVFrame* samples_ = nullptr;
    AVPacket* packet_ = nullptr;
    std::array<std::array<std::uint8_t, 3>, 16> colourYuv_{};
    std::vector<SharpScaler::Tap> rows_;  // the columns are whole multiples
    std::vector<std::uint8_t> luma_, blue_, red_;  // the picture's planes, 720 x 400
    PaletteIndex index_;
    std::int64_t framesSent_ = 0;
    std::int64_t lastSent_ = -1;  // the frame last handed to the encoder
    std::int64_t samplesSent_ = 0;
    std::vector<std::int16_t> pendingSound_;
    bool headerWritten_ = false;

    // A GIF holds a frame for whole hundredths, and browsers play a frame
    // held under two as if it were held ten: a picture is held back until
    // the next one comes two hundredths later, and one that changes sooner
    // replaces it.
    std::int64_t heldSince_ = -1;  // hundredths; -1: nothing held
};

bool FfmpegVideoFile::open(std::string& error) {
    namespace fs = std::filesystem;
    const bool exists = identityOfPath(path_).has_value();
    if (exists && isFolder(path_)) {
        error = "cannot write the video " + path_ + ": it is a folder";
        return false;
    }
    std::string target = path_;
    // A device (/dev/null) is written in place; a file appears whole or not at all.
    if (!exists || isPlainFile(path_)) {
        const fs::path p = pathOf(path_);
        const fs::path folder = p.has_parent_path() ? p.parent_path() : fs::path(".");
        std::string hidden = ".";  // appended, not "." + name: g++ 12 warns falsely on that
        hidden += utf8(p.filename());
        hidden += ".XXXXXX";
        std::string pattern = utf8(folder / pathOf(hidden));
        if (!makeTemporaryFile(pattern)) {
            error = "cannot write the video " + path_ + ": " + std::strerror(errno);
            return false;
        }
        temporary_ = pattern;
        target = pattern;
    }

    const char* muxer = format_ == VideoFormat::Mp4 ? "mp4" : format_ == VideoFormat::WebM ? "webm" : "gif";
    if (ffmpeg().avformat_alloc_output_context2(&output_, nullptr, muxer, nullptr) < 0 || !output_) {
        error = std::string("FFmpeg has no ") + muxer + " writer";
        return false;
    }
    packet_ = ffmpeg().av_packet_alloc();
    if (!openVideo(error)) return false;
    if (format_ != VideoFormat::Gif && !openSound(error)) return false;

    // The mp4 writer opens the file again by its name to move its index.
    const std::string url = "file:" + target;
    output_->url = ffmpeg().av_strdup(url.c_str());
    if (const int e = ffmpeg().avio_open(&output_->pb, url.c_str(), AVIO_FLAG_WRITE); e < 0) {
        error = "cannot write the video " + path_ + ": " + avError(e);
        return false;
    }
    AVDictionary* options = nullptr;
    // The index at the front, so that a page plays the clip before it has all of it.
    if (format_ == VideoFormat::Mp4) ffmpeg().av_dict_set(&options, "movflags", "+faststart", 0);
    const int e = ffmpeg().avformat_write_header(output_, &options);
    ffmpeg().av_dict_free(&options);
    if (e < 0) {
        error = "writing the video " + path_ + " failed: " + avError(e);
        return false;
    }
    headerWritten_ = true;
    return true;
}

bool FfmpegVideoFile::openVideo(std::string& error) {
    const char* name = format_ == VideoFormat::Mp4 ? "libx264" : format_ == VideoFormat::WebM ? "libvpx-vp9" : "gif";
    const AVCodec* codec = ffmpeg().avcodec_find_encoder_by_name(name);
    if (!codec) {
        error = std::string("FFmpeg's libraries here have no ") + name + " encoder";
        return false;
    }
    video_ = ffmpeg().avcodec_alloc_context3(codec);
    video_->width = shape_.width;
    video_->height = shape_.height;
    video_->sample_aspect_ratio = {1, 1};
    video_->framerate = {videoFramesPerSecond, 1};
    video_->time_base = format_ == VideoFormat::Gif ? AVRational{1, 100} : AVRational{1, videoFramesPerSecond};
    // VP9's frames cost more memory a thread, for little more speed.
    video_->thread_count =
        int(std::clamp(std::thread::hardware_concurrency(), 1u, format_ == VideoFormat::WebM ? 4u : 8u));
    AVDictionary* options = nullptr;
    if (format_ == VideoFormat::Gif) {
        video_->pix_fmt = AV_PIX_FMT_PAL8;
    } else {
        video_->pix_fmt = AV_PIX_FMT_YUV420P;
        video_->color_range = AVCOL_RANGE_MPEG;
        video_->colorspace = AVCOL_SPC_BT709;
        video_->color_primaries = AVCOL_PRI_BT709;
        video_->color_trc = AVCOL_TRC_BT709;
        video_->gop_size = 4 * videoFramesPerSecond;
        if (format_ == VideoFormat::Mp4) {
            // The banner's scrolls are a frame of new colours each, which the
            // slower presets spend their time searching in vain; the fastest
            // with CABAC keeps a clip several times faster than it plays.
            ffmpeg().av_dict_set(&options, "preset", "ultrafast", 0);
            ffmpeg().av_dict_set(&options, "crf", "20", 0);
            ffmpeg().av_dict_set(&options, "x264-params", "cabac=1", 0);
        } else {
            ffmpeg().av_dict_set(&options, "deadline", "realtime", 0);
            ffmpeg().av_dict_set(&options, "cpu-used", "8", 0);
            ffmpeg().av_dict_set(&options, "row-mt", "1", 0);
            // Frames are not held back to look ahead: less memory, no delay.
            ffmpeg().av_dict_set(&options, "lag-in-frames", "0", 0);
            ffmpeg().av_dict_set(&options, "crf", "30", 0);
            video_->bit_rate = 0;
        }
    }
    if (output_->oformat->flags & AVFMT_GLOBALHEADER) video_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    const int e = ffmpeg().avcodec_open2(video_, codec, &options);
    ffmpeg().av_dict_free(&options);
    if (e < 0) {
        error = std::string("cannot start the ") + name + " encoder: " + avError(e);
        return false;
    }
    videoStream_ = ffmpeg().avformat_new_stream(output_, nullptr);
    ffmpeg().avcodec_parameters_from_context(videoStream_->codecpar, video_);
    videoStream_->time_base = video_->time_base;
    videoStream_->avg_frame_rate = video_->framerate;

    picture_ = ffmpeg().av_frame_alloc();
    picture_->format = video_->pix_fmt;
    picture_->width = shape_.width;
    picture_->height = shape_.height;
    if (ffmpeg().av_frame_get_buffer(picture_, 0) < 0) {
        error = "no memory for a video frame";
        return false;
    }
    if (format_ == VideoFormat::Gif) return true;

    // BT.709 in the limited range, as the stream says.
    for (std::size_t i = 0; i < vgaPalette.size(); ++i) {
        const double r = vgaPalette[i].red / 255.0, g = vgaPalette[i].green / 255.0, b = vgaPalette[i].blue / 255.0;
        const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
        colourYuv_[i] = {std::uint8_t(std::lround(16 + 219 * y)), std::uint8_t(std::lround(128 + 224 * (b - y) / 1.8556)),
                         std::uint8_t(std::lround(128 + 224 * (r - y) / 1.5748))};
    }
    const PictureLayout layout = layoutPicture(shape_.width, shape_.height, squarePixels_);
    rows_ = SharpScaler::taps(pictureHeight, layout.wholeHeight, layout.target.h);
    const std::size_t cells = std::size_t(pictureWidth) * pictureHeight;
    luma_.assign(cells, 0);
    blue_.assign(cells, 0);
    red_.assign(cells, 0);
    return true;
}

bool FfmpegVideoFile::openSound(std::string& error) {
    const bool aac = format_ == VideoFormat::Mp4;
    const AVCodec* codec = aac ? ffmpeg().avcodec_find_encoder(AV_CODEC_ID_AAC) : ffmpeg().avcodec_find_encoder_by_name("libopus");
    if (!codec) {
        error = std::string("FFmpeg's libraries here have no ") + (aac ? "AAC" : "libopus") + " encoder";
        return false;
    }
    audio_ = ffmpeg().avcodec_alloc_context3(codec);
    audio_->sample_rate = 48'000;
    ffmpeg().av_channel_layout_default(&audio_->ch_layout, 1);
    audio_->sample_fmt = aac ? AV_SAMPLE_FMT_FLTP : AV_SAMPLE_FMT_S16;
    audio_->bit_rate = aac ? 128'000 : 96'000;
    audio_->time_base = {1, 48'000};
    if (output_->oformat->flags & AVFMT_GLOBALHEADER) audio_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (const int e = ffmpeg().avcodec_open2(audio_, codec, nullptr); e < 0) {
        error = std::string("cannot start the ") + codec->name + " encoder: " + avError(e);
        return false;
    }
    audioStream_ = ffmpeg().avformat_new_stream(output_, nullptr);
    ffmpeg().avcodec_parameters_from_context(audioStream_->codecpar, audio_);
    audioStream_->time_base = audio_->time_base;
    samples_ = ffmpeg().av_frame_alloc();
    return true;
}

void FfmpegVideoFile::failed(const std::string& what, int code) {
    if (fault_.empty()) fault_ = "writing the video " + path_ + " failed: " + what + (code ? avError(code) : "");
}

void FfmpegVideoFile::send(AVCodecContext* codec, AVStream* stream, AVFrame* frame) {
    if (!fault_.empty()) return;
    if (const int e = ffmpeg().avcodec_send_frame(codec, frame); e < 0 && e != AVERROR_EOF) return failed("", e);
    for (;;) {
        const int e = ffmpeg().avcodec_receive_packet(codec, packet_);
        if (e == AVERROR(EAGAIN) || e == AVERROR_EOF) return;
        if (e < 0) return failed("", e);
        ffmpeg().av_packet_rescale_ts(packet_, codec->time_base, stream->time_base);
        packet_->stream_index = stream->index;
        if (const int w = ffmpeg().av_interleaved_write_frame(output_, packet_); w < 0) return failed("", w);
    }
}

void FfmpegVideoFile::convert(const Rgb* picture, int firstLine, int lastLine) {
    if (format_ == VideoFormat::Gif) {
        // Nearest neighbour, so that no colour but the sixteen appears.
        const int w = shape_.width, h = shape_.height;
        for (int y = 0; y < h; ++y) {
            const Rgb* from = picture + std::size_t((2 * y + 1) * pictureHeight / (2 * h)) * pictureWidth;
            std::uint8_t* to = picture_->data[0] + std::size_t(y) * std::size_t(picture_->linesize[0]);
            for (int x = 0; x < w; ++x) to[x] = index_.of[PaletteIndex::key(from[(2 * x + 1) * pictureWidth / (2 * w)])];
        }
        auto* palette = reinterpret_cast<std::uint32_t*>(picture_->data[1]);
        for (std::size_t i = 0; i < 256; ++i) {
            const Rgb c = vgaPalette[i < vgaPalette.size() ? i : 0];
            palette[i] = 0xFF000000u | std::uint32_t(c.red) << 16 | std::uint32_t(c.green) << 8 | c.blue;
        }
        return;
    }
    // The sixteen colours' Y, Cb and Cr once; a frame's planes are mixed
    // from them as the window mixes its pixels, and only the rows that show
    // changed lines are made again (the encoder's frame keeps the rest,
    // unless it had to be copied).
    for (int line = firstLine; line <= lastLine; ++line) {
        const Rgb* from = picture + std::size_t(line) * pictureWidth;
        for (int x = 0; x < pictureWidth; ++x) {
            const std::uint8_t c = index_.of[PaletteIndex::key(from[x])];
            const std::size_t at = std::size_t(line) * pictureWidth + std::size_t(x);
            luma_[at] = colourYuv_[c][0];
            blue_[at] = colourYuv_[c][1];
            red_[at] = colourYuv_[c][2];
        }
    }
    const int h = shape_.height;
    const int across = shape_.width / pictureWidth;  // columns are whole multiples: never mixed
    auto touches = [&](int y) {
        const SharpScaler::Tap& t = rows_[std::size_t(y)];
        const int second = t.weight ? std::min(t.first + 1, pictureHeight - 1) : t.first;
        return second >= firstLine && t.first <= lastLine;
    };
    // One destination row of a plane at the picture's width: its lines mixed.
    auto mixed = [&](const std::vector<std::uint8_t>& plane, int y, std::uint8_t* out) {
        const SharpScaler::Tap& t = rows_[std::size_t(y)];
        const std::uint8_t* a = &plane[std::size_t(t.first) * pictureWidth];
        if (t.weight == 0) return a;
        const std::uint8_t* b = &plane[std::size_t(std::min(t.first + 1, pictureHeight - 1)) * pictureWidth];
        const unsigned v = 256u - t.weight, w = t.weight;
        for (int x = 0; x < pictureWidth; ++x) out[x] = std::uint8_t((a[x] * v + b[x] * w + 128) >> 8);
        return static_cast<const std::uint8_t*>(out);
    };
    std::uint8_t first[pictureWidth], second[pictureWidth];
    for (int y = 0; y < h; ++y) {
        if (!touches(y)) continue;
        const std::uint8_t* row = mixed(luma_, y, first);
        std::uint8_t* to = picture_->data[0] + std::size_t(y) * std::size_t(picture_->linesize[0]);
        if (across == 1) {
            std::copy(row, row + pictureWidth, to);
        } else {
            for (int x = 0; x < pictureWidth; ++x) to[2 * x] = to[2 * x + 1] = row[x];
        }
    }
    for (int y = 0; y < h / 2; ++y) {
        if (!touches(2 * y) && !touches(2 * y + 1)) continue;
        for (int plane = 1; plane <= 2; ++plane) {
            const std::vector<std::uint8_t>& from = plane == 1 ? blue_ : red_;
            const std::uint8_t* upper = mixed(from, 2 * y, first);
            const std::uint8_t* lower = mixed(from, 2 * y + 1, second);
            std::uint8_t* to = picture_->data[plane] + std::size_t(y) * std::size_t(picture_->linesize[plane]);
            // Each chroma sample is the mean of the four pixels it covers.
            if (across == 1) {
                for (int x = 0; x < pictureWidth / 2; ++x)
                    to[x] = std::uint8_t((upper[2 * x] + upper[2 * x + 1] + lower[2 * x] + lower[2 * x + 1] + 2) >> 2);
            } else {
                for (int x = 0; x < pictureWidth; ++x) to[x] = std::uint8_t((upper[x] + lower[x] + 1) >> 1);
            }
        }
    }
}

void FfmpegVideoFile::frame(const Rgb* picture, int firstLine, int lastLine) {
    const bool same = firstLine > lastLine;
    if (!fault_.empty()) return;
    const std::int64_t index = framesSent_++;
    if (format_ == VideoFormat::Gif) {
        const std::int64_t hundredths = index * 100 / videoFramesPerSecond;
        if (same) return;  // the picture shown goes on
        if (heldSince_ >= 0 && hundredths - heldSince_ >= 2) {
            picture_->pts = heldSince_;
            send(video_, videoStream_, picture_);
            heldSince_ = -1;
        }
        if (ffmpeg().av_frame_make_writable(picture_) < 0) return failed("no memory for a frame", 0);
        convert(picture, 0, pictureHeight - 1);
        if (heldSince_ < 0) heldSince_ = hundredths;
        return;
    }
    // A picture that does not change is one frame held longer: the next
    // frame's time says how long, so a still screen costs nothing.
    if (same && index > 0) return;
    if (ffmpeg().av_frame_make_writable(picture_) < 0) return failed("no memory for a frame", 0);
    convert(picture, firstLine, lastLine);
    picture_->pts = index;
    lastSent_ = index;
    send(video_, videoStream_, picture_);
}

void FfmpegVideoFile::sendSound(std::size_t n) {
    samples_->nb_samples = int(n);
    samples_->format = audio_->sample_fmt;
    samples_->sample_rate = audio_->sample_rate;
    ffmpeg().av_channel_layout_copy(&samples_->ch_layout, &audio_->ch_layout);
    if (ffmpeg().av_frame_get_buffer(samples_, 0) < 0) return failed("no memory for the sound", 0);
    if (audio_->sample_fmt == AV_SAMPLE_FMT_FLTP) {
        auto* to = reinterpret_cast<float*>(samples_->data[0]);
        for (std::size_t i = 0; i < n; ++i) to[i] = float(pendingSound_[i]) / 32768.0f;
    } else {
        std::memcpy(samples_->data[0], pendingSound_.data(), n * sizeof(std::int16_t));
    }
    samples_->pts = samplesSent_;
    samplesSent_ += std::int64_t(n);
    pendingSound_.erase(pendingSound_.begin(), pendingSound_.begin() + std::ptrdiff_t(n));
    send(audio_, audioStream_, samples_);
    ffmpeg().av_frame_unref(samples_);
}

void FfmpegVideoFile::sound(const std::int16_t* samples, std::size_t n) {
    if (!audio_ || !fault_.empty()) return;
    pendingSound_.insert(pendingSound_.end(), samples, samples + n);
    const auto frameSize = std::size_t(audio_->frame_size);
    while (fault_.empty() && pendingSound_.size() >= frameSize) sendSound(frameSize);
}

bool FfmpegVideoFile::finish(std::string& error) {
    if (fault_.empty() && format_ == VideoFormat::Gif && heldSince_ >= 0) {
        // The last picture held to the end of the clip.
        // The last picture, held to the clip's end: the GIF writer gives the
        // last frame the delay it is told.
        const std::int64_t end = std::max(heldSince_ + 2, framesSent_ * 100 / videoFramesPerSecond);
        picture_->pts = heldSince_;
        send(video_, videoStream_, picture_);
        ffmpeg().av_opt_set_int(output_->priv_data, "final_delay", end - heldSince_, 0);
    }
    if (fault_.empty() && format_ != VideoFormat::Gif && lastSent_ >= 0 && lastSent_ < framesSent_ - 1) {
        // The last picture once more in the clip's last frame, so that it
        // is held to the end.
        picture_->pts = framesSent_ - 1;
        send(video_, videoStream_, picture_);
    }
    if (audio_ && fault_.empty() && !pendingSound_.empty()) {
        // The last samples as a shorter frame where the encoder takes one.
        if (!(audio_->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME))
            pendingSound_.resize(std::size_t(audio_->frame_size), 0);
        sendSound(pendingSound_.size());
    }
    send(video_, videoStream_, nullptr);
    if (audio_) send(audio_, audioStream_, nullptr);
    if (fault_.empty())
        if (const int e = ffmpeg().av_write_trailer(output_); e < 0) failed("", e);
    headerWritten_ = false;
    if (output_->pb) {
        if (output_->pb->error < 0) failed("", output_->pb->error);
        if (const int e = ffmpeg().avio_closep(&output_->pb); e < 0) failed("", e);
    }
    if (fault_.empty() && !temporary_.empty() && !replaceFile(temporary_, path_))
        failed(std::strerror(errno), 0);
    if (!fault_.empty()) {
        error = fault_;
        return false;
    }
    placed_ = true;
    return true;
}

void FfmpegVideoFile::release() {
    if (output_ && output_->pb) ffmpeg().avio_closep(&output_->pb);
    ffmpeg().avformat_free_context(output_);
    output_ = nullptr;
    ffmpeg().avcodec_free_context(&video_);
    ffmpeg().avcodec_free_context(&audio_);
    ffmpeg().av_frame_free(&picture_);
    ffmpeg().av_frame_free(&samples_);
    ffmpeg().av_packet_free(&packet_);
}

}  // namespace

std::unique_ptr<VideoFile> openVideoFile(const std::string& path, bool squarePixels, std::string& error) {
    const std::optional<VideoFormat> format = videoFormatOf(path);
    if (!format) {
        error = "--video " + path + ": the name must end in .mp4, .webm or .gif";
        return nullptr;
    }
    if (!ffmpeg().error.empty()) {
        error = ffmpeg().error;
        return nullptr;
    }
    ffmpeg().av_log_set_level(AV_LOG_ERROR);
    auto file = std::make_unique<FfmpegVideoFile>(path, *format, squarePixels);
    if (!file->open(error)) return nullptr;
    return file;
}

#endif

}  // namespace gourdfray
