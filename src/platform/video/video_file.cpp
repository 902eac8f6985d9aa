#include "platform/video/video_file.h"

#include <algorithm>
#include <cctype>

#include "platform/options.h"
#include "platform/picture/screen_picture.h"

#if GOURDFRAY_HAVE_FFMPEG
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/system/system.h"
#include "platform/video/hidden_file.h"
#include "platform/video/video_planes.h"
#include "platform/video/vp9_repeat.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}
#endif

namespace gourdfray {

// The endings here must be in lower case, since just the path's side is lowered: CLIP.MP4 matches.
// A path that is nothing but the ending, such as .gif, is refused because it has no name before
// it.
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

VideoShape videoShape(const VideoSettings& s) {
    if (s.squarePixels) {
        const int h = s.height ? s.height : pictureHeight;
        return {pictureWidth * h / pictureHeight, h};
    }
    const int h = s.height ? s.height : 1080;
    // 4:3, the width even (the colour planes are half as wide).
    return {(h * 4 / 3 + 1) / 2 * 2, h};
}

VideoShape videoShape(bool squarePixels) {
    VideoSettings s;
    s.squarePixels = squarePixels;
    return videoShape(s);
}

std::string videoSettingsProblem(const VideoSettings& s) {
    if (s.framesPerSecond != 70 && s.framesPerSecond != 60 && s.framesPerSecond != 30)
        return "--video-fps is 70 (the VGA text mode's rate), 60 or 30";
    if (s.squarePixels && s.height && (s.height % pictureHeight != 0 || s.height > 4 * pictureHeight))
        return "with --square-pixels, --video-height is 400, 800, 1200 or 1600 (the picture's whole multiples)";
    if (!s.squarePixels && s.height && (s.height < 200 || s.height > 2160 || s.height % 2 != 0))
        return "--video-height is an even number of lines from 200 to 2160, such as 1080, 720 or 480";
    return {};
}

#if !GOURDFRAY_HAVE_FFMPEG

bool videoBuiltIn() { return false; }

std::unique_ptr<VideoFile> openVideoFile(const std::string& path, bool squarePixels, std::string& error) {
    VideoSettings settings;
    settings.squarePixels = squarePixels;
    return openVideoFile(path, settings, error);
}

std::unique_ptr<VideoFile> openVideoFile(const std::string&, const VideoSettings&, std::string& error) {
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
    X(av_frame_clone) \
    X(av_frame_free) \
    X(av_frame_get_buffer) \
    X(av_frame_make_writable) \
    X(av_frame_unref) \
    X(av_interleaved_write_frame) \
    X(av_log_set_level) \
    X(av_new_packet) \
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

YuvPlanes planesOf(const AVFrame* frame) {
    YuvPlanes p;
    for (int i = 0; i < 3; ++i) p.data[i] = frame->data[i], p.linesize[i] = frame->linesize[i];
    return p;
}

class FfmpegVideoFile final : public VideoFile {
public:
    FfmpegVideoFile(std::string path, VideoFormat format, const VideoSettings& settings)
        : path_(std::move(path)), format_(format), settings_(settings), shape_(videoShape(settings)),
          squarePixels_(settings.squarePixels), fps_(settings.framesPerSecond) {}

    ~FfmpegVideoFile() override {
        stopEncoding();
        release();
        if (!placed_ && !temporary_.empty()) removeFile(temporary_);
        if (!temporary_.empty()) unwatchHidden();
    }

    bool open(std::string& error);
    void frame(const Rgb* picture, int firstLine, int lastLine) override;
    void sound(const std::int16_t* samples, std::size_t n) override;
    bool finish(std::string& error) override;
    const std::string& fault() const override {
        takeEncodingFault();
        return fault_;
    }
    void abandon(const std::string& why) override {
        if (fault_.empty()) fault_ = why;
        givenUp_ = true;
    }

private:
    void writeOut(const Rgb* picture);
    void checkSize();
    bool openVideo(std::string& error);
    bool openSound(std::string& error);
    void convert(const Rgb* picture, int firstLine, int lastLine);
    void sendSound(std::size_t n);
    void failed(const std::string& what, int code);
    void release();

    // The encoders and the writer work on a thread of their own, so that
    // the run goes on making the next frames while they code the last:
    // `queue` hands them a frame (nothing: the end of that stream), and
    // waits while they are a few frames behind.
    void queue(AVFrame* frame, bool video, bool still = false);
    void encode();
    void sendPicture(AVFrame* frame, bool still);
    void send(AVCodecContext* codec, AVStream* stream, AVFrame* frame);
    void encodingFailed(const std::string& line);
    void writingFailed(int error) { encodingFailed("writing the video " + path_ + " failed: " + avError(error)); }
    void takeEncodingFault() const;
    void stopEncoding();

    std::string path_;
    VideoFormat format_;
    VideoSettings settings_;
    VideoShape shape_;
    bool squarePixels_;
    int fps_;
    std::string temporary_;  // written there, renamed to path_ at the end
    bool placed_ = false;
    mutable std::string fault_;

    AVFormatContext* output_ = nullptr;
    AVCodecContext* video_ = nullptr;
    AVCodecContext* audio_ = nullptr;
    AVStream* videoStream_ = nullptr;
    AVStream* audioStream_ = nullptr;
    AVFrame* picture_ = nullptr;
    AVPacket* packet_ = nullptr;  // the encoding thread's
    std::optional<VideoPlanes> planes_;
    PaletteIndex index_;
    std::int64_t framesSent_ = 0;   // 70 Hz frames given
    std::int64_t nextOut_ = 0;      // the file's own next frame
    int dirtyFirst_ = pictureHeight, dirtyLast_ = -1;  // lines changed since the last frame written
    std::int64_t samplesSent_ = 0;
    // Samples waiting until there are enough for one whole frame of the sound encoder.
    std::vector<std::int16_t> pendingSound_;
    bool headerWritten_ = false;

    struct Job {
        AVFrame* frame;  // nothing: the stream's end
        bool video;
        bool still;      // the same picture as the frame before
    };
    static constexpr std::size_t jobsAhead = 8;
    std::thread encoder_;
    mutable std::mutex mutex_;  // locked by fault() too, which is const
    std::condition_variable jobsChanged_;
    std::deque<Job> jobs_;         // under mutex_
    bool stopping_ = false;        // under mutex_
    std::string encodingFault_;    // under mutex_
    std::atomic<bool> encodingFailed_{false};
    std::atomic<bool> givenUp_{false};  // nothing more is coded
    // The encoding thread's: frames given to the video encoder that have
    // not come out yet, the last key frame's, and the VP9 slot holding the
    // last picture (-1: none known).
    int inVideoEncoder_ = 0;
    std::int64_t lastKey_ = 0;
    int shownSlot_ = -1;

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
        watchHidden(temporary_);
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
    encoder_ = std::thread([this] { encode(); });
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
    video_->framerate = {fps_, 1};
    video_->time_base = format_ == VideoFormat::Gif ? AVRational{1, 100} : AVRational{1, fps_};
    const unsigned cores = std::clamp(std::thread::hardware_concurrency(), 1u, 16u);
    video_->thread_count = int(std::min(cores, 8u));
    AVDictionary* options = nullptr;
    // clang-format off
    struct Encoding { const char* crf264; const char* crfVp9; int capKbps; };
    constexpr Encoding encodings[] = {
        /* small */ {"30", "42", 1500},
        /* good  */ {"24", "36", 3000},
        /* best  */ {"18", "30", 8000},
    };
    // clang-format on
    const Encoding& encoding = encodings[static_cast<int>(settings_.quality)];
    // The cap is for 1080 lines; fewer lines, fewer bits.
    const std::int64_t capBits =
        std::int64_t(encoding.capKbps) * 1000 * (std::int64_t(shape_.width) * shape_.height) / (1440 * 1080);
    if (format_ == VideoFormat::Gif) {
        video_->pix_fmt = AV_PIX_FMT_PAL8;
    } else {
        video_->pix_fmt = AV_PIX_FMT_YUV420P;
        video_->color_range = AVCOL_RANGE_MPEG;
        video_->colorspace = AVCOL_SPC_BT709;
        video_->color_primaries = AVCOL_PRI_BT709;
        video_->color_trc = AVCOL_TRC_BT709;
        video_->gop_size = 4 * fps_;
        // The banner's scrolls are a frame of new text each: a cap on the
        // rate keeps them from filling the file; the screens that stand
        // still (most of a game) come back to the quality asked for.
        video_->rc_max_rate = capBits;
        video_->rc_buffer_size = int(std::min<std::int64_t>(2 * capBits, INT32_MAX));
        if (format_ == VideoFormat::Mp4) {
            // Slower presets spend their time on the scrolls in vain; the
            // fastest with CABAC keeps a clip several times faster than it plays.
            ffmpeg().av_dict_set(&options, "preset", "ultrafast", 0);
            ffmpeg().av_dict_set(&options, "crf", encoding.crf264, 0);
            ffmpeg().av_dict_set(&options, "x264-params", "cabac=1", 0);
        } else {
            ffmpeg().av_dict_set(&options, "deadline", "realtime", 0);
            // The fastest: libvpx takes 9 in real time, which FFmpeg 5.1's
            // cpu-used stops short of; its older name "speed" passes it on
            // (set after, so a library without that name keeps 8).
            ffmpeg().av_dict_set(&options, "cpu-used", "8", 0);
            ffmpeg().av_dict_set(&options, "speed", "9", 0);
            // A block that has not changed is passed over, not searched: most
            // of a game is a still screen.
            ffmpeg().av_dict_set(&options, "static-thresh", "100000", 0);
            ffmpeg().av_dict_set(&options, "row-mt", "1", 0);
            ffmpeg().av_dict_set(&options, "tile-columns", "2", 0);
            // Frames are not held back to look ahead: less memory, no delay.
            ffmpeg().av_dict_set(&options, "lag-in-frames", "0", 0);
            ffmpeg().av_dict_set(&options, "crf", encoding.crfVp9, 0);
            // Constrained quality: the CRF, under the cap.
            video_->bit_rate = capBits;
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
    videoStream_->r_frame_rate = video_->framerate;

    picture_ = ffmpeg().av_frame_alloc();
    picture_->format = video_->pix_fmt;
    picture_->width = shape_.width;
    picture_->height = shape_.height;
    if (ffmpeg().av_frame_get_buffer(picture_, 0) < 0) {
        error = "no memory for a video frame";
        return false;
    }
    if (format_ == VideoFormat::Gif) return true;
    planes_.emplace(shape_.width, shape_.height, squarePixels_);
    planes_->clear(planesOf(picture_));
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
    {
        constexpr int aacKbps[] = {64, 128, 192}, opusKbps[] = {48, 96, 128};
        const int q = static_cast<int>(settings_.quality);
        audio_->bit_rate = 1000 * (aac ? aacKbps[q] : opusKbps[q]);
    }
    audio_->time_base = {1, 48'000};
    if (output_->oformat->flags & AVFMT_GLOBALHEADER) audio_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (const int e = ffmpeg().avcodec_open2(audio_, codec, nullptr); e < 0) {
        error = std::string("cannot start the ") + codec->name + " encoder: " + avError(e);
        return false;
    }
    audioStream_ = ffmpeg().avformat_new_stream(output_, nullptr);
    ffmpeg().avcodec_parameters_from_context(audioStream_->codecpar, audio_);
    audioStream_->time_base = audio_->time_base;
    return true;
}

void FfmpegVideoFile::failed(const std::string& what, int code) {
    if (fault_.empty()) fault_ = "writing the video " + path_ + " failed: " + what + (code ? avError(code) : "");
    givenUp_ = true;
}

void FfmpegVideoFile::queue(AVFrame* frame, bool video, bool still) {
    {
        std::unique_lock lock(mutex_);
        jobsChanged_.wait(lock, [&] { return jobs_.size() < jobsAhead || encodingFailed_ || givenUp_; });
        if (!encodingFailed_ && !givenUp_) {
            jobs_.push_back({frame, video, still});
            frame = nullptr;
        }
    }
    jobsChanged_.notify_all();
    ffmpeg().av_frame_free(&frame);
}

void FfmpegVideoFile::encode() {
    for (;;) {
        Job job{};
        {
            std::unique_lock lock(mutex_);
            jobsChanged_.wait(lock, [&] { return !jobs_.empty() || stopping_; });
            if (jobs_.empty()) return;
            job = jobs_.front();
            jobs_.pop_front();
        }
        jobsChanged_.notify_all();
        if (!encodingFailed_ && !givenUp_) {
            if (job.video) sendPicture(job.frame, job.still);
            else send(audio_, audioStream_, job.frame);
            if (job.video) checkSize();
        }
        ffmpeg().av_frame_free(&job.frame);
    }
}

void FfmpegVideoFile::encodingFailed(const std::string& line) {
    {
        std::lock_guard lock(mutex_);
        if (!encodingFault_.empty()) return;
        encodingFault_ = line;
    }
    encodingFailed_ = true;
    jobsChanged_.notify_all();
}

void FfmpegVideoFile::takeEncodingFault() const {
    if (!fault_.empty() || !encodingFailed_) return;
    std::lock_guard lock(mutex_);
    fault_ = encodingFault_;
}

void FfmpegVideoFile::stopEncoding() {
    if (!encoder_.joinable()) return;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    jobsChanged_.notify_all();
    encoder_.join();
    for (Job& job : jobs_) ffmpeg().av_frame_free(&job.frame);
    jobs_.clear();
    takeEncodingFault();
}

void FfmpegVideoFile::sendPicture(AVFrame* frame, bool still) {
    if (format_ != VideoFormat::WebM || !frame) return send(video_, videoStream_, frame);
    if (frame->pts - lastKey_ >= video_->gop_size) {
        // The encoder counts only the frames it is given: however long a
        // screen stands, a seek finds a key frame a few seconds before it.
        frame->pict_type = AV_PICTURE_TYPE_I;
        lastKey_ = frame->pts;
    } else if (still && shownSlot_ >= 0 && inVideoEncoder_ == 0) {
        // VP9 shows the picture it keeps again, in a byte: a still screen
        // costs next to nothing to make.
        if (const int e = ffmpeg().av_new_packet(packet_, 1); e < 0)
            return writingFailed(e);
        packet_->data[0] = vp9ShowExisting(shownSlot_);
        packet_->pts = packet_->dts = frame->pts;
        packet_->duration = 1;
        ffmpeg().av_packet_rescale_ts(packet_, video_->time_base, videoStream_->time_base);
        packet_->stream_index = videoStream_->index;
        if (const int w = ffmpeg().av_interleaved_write_frame(output_, packet_); w < 0) writingFailed(w);
        return;
    }
    send(video_, videoStream_, frame);
}

void FfmpegVideoFile::send(AVCodecContext* codec, AVStream* stream, AVFrame* frame) {
    if (const int e = ffmpeg().avcodec_send_frame(codec, frame); e < 0 && e != AVERROR_EOF) return writingFailed(e);
    if (codec == video_ && frame) ++inVideoEncoder_;
    for (;;) {
        const int e = ffmpeg().avcodec_receive_packet(codec, packet_);
        if (e == AVERROR(EAGAIN) || e == AVERROR_EOF) return;
        if (e < 0) return writingFailed(e);
        if (codec == video_) {
            --inVideoEncoder_;
            if (packet_->flags & AV_PKT_FLAG_KEY) lastKey_ = std::max(lastKey_, packet_->pts);
            if (format_ == VideoFormat::WebM) shownSlot_ = vp9ShownSlot(packet_->data, std::size_t(packet_->size)).value_or(-1);
        }
        ffmpeg().av_packet_rescale_ts(packet_, codec->time_base, stream->time_base);
        packet_->stream_index = stream->index;
        if (const int w = ffmpeg().av_interleaved_write_frame(output_, packet_); w < 0) return writingFailed(w);
    }
}

void FfmpegVideoFile::convert(const Rgb* picture, int firstLine, int lastLine) {
    if (format_ == VideoFormat::Gif) {
        // Nearest neighbour, so that no colour but the sixteen appears.
        const int w = shape_.width, h = shape_.height;
        for (int y = 0; y < h; ++y) {
            const Rgb* from = picture + std::size_t((2 * y + 1) * pictureHeight / (2 * h)) * pictureWidth;
            std::uint8_t* to = picture_->data[0] + std::size_t(y) * std::size_t(picture_->linesize[0]);
            for (int x = 0; x < w; ++x) to[x] = index_(from[(2 * x + 1) * pictureWidth / (2 * w)]);
        }
        auto* palette = reinterpret_cast<std::uint32_t*>(picture_->data[1]);
        for (std::size_t i = 0; i < 256; ++i) {
            const Rgb c = vgaPalette[i < vgaPalette.size() ? i : 0];
            palette[i] = 0xFF000000u | std::uint32_t(c.red) << 16 | std::uint32_t(c.green) << 8 | c.blue;
        }
        return;
    }
    // Only the rows that show changed lines are made again (the encoder's
    // frame keeps the rest, unless it had to be copied).
    planes_->update(picture, firstLine, lastLine, planesOf(picture_));
}

void FfmpegVideoFile::frame(const Rgb* picture, int firstLine, int lastLine) {
    if (!fault_.empty()) return;
    const std::int64_t index = framesSent_++;
    if (firstLine <= lastLine) {
        dirtyFirst_ = std::min(dirtyFirst_, firstLine);
        dirtyLast_ = std::max(dirtyLast_, lastLine);
    }
    // The file's own frames whose instants fall within this 70 Hz frame
    // take its picture: at 60 or 30 a second some are passed over, and
    // nothing runs fast or slow.
    while (fault().empty() && nextOut_ * videoFramesPerSecond / fps_ == index) {
        writeOut(picture);
        ++nextOut_;
    }
}

void FfmpegVideoFile::writeOut(const Rgb* picture) {
    const bool same = dirtyFirst_ > dirtyLast_;
    if (format_ == VideoFormat::Gif) {
        const std::int64_t hundredths = nextOut_ * 100 / fps_;
        if (same) return;  // the picture shown goes on
        if (heldSince_ >= 0 && hundredths - heldSince_ >= 2) {
            picture_->pts = heldSince_;
            queue(ffmpeg().av_frame_clone(picture_), true);
            heldSince_ = -1;
        }
        if (ffmpeg().av_frame_make_writable(picture_) < 0) return failed("no memory for a frame", 0);
        convert(picture, 0, pictureHeight - 1);
        if (heldSince_ < 0) heldSince_ = hundredths;
    } else {
        // Every frame, a still one too: a constant rate, so that a seek
        // anywhere finds the screen shown at that instant. A still frame is
        // the last one again, not a copy.
        if (!same) {
            if (ffmpeg().av_frame_make_writable(picture_) < 0) return failed("no memory for a frame", 0);
            convert(picture, dirtyFirst_, dirtyLast_);
        }
        picture_->pts = nextOut_;
        AVFrame* copy = ffmpeg().av_frame_clone(picture_);
        if (!copy) return failed("no memory for a frame", 0);
        queue(copy, true, same);
    }
    dirtyFirst_ = pictureHeight;
    dirtyLast_ = -1;
}

// On the encoding thread, after each frame written.
void FfmpegVideoFile::checkSize() {
    const AVIOContext* pb = output_->pb;
    if (!pb) return;
    const std::uint64_t written = std::uint64_t(pb->pos + (pb->buf_ptr - pb->buffer));
    if (written > settings_.maxBytes)
        encodingFailed("the video " + path_ + " has reached --max-output " + sizeText(settings_.maxBytes) +
                       "; it is not kept");
}

void FfmpegVideoFile::sendSound(std::size_t n) {
    AVFrame* samples = ffmpeg().av_frame_alloc();
    if (!samples) return failed("no memory for the sound", 0);
    samples->nb_samples = int(n);
    samples->format = audio_->sample_fmt;
    samples->sample_rate = audio_->sample_rate;
    ffmpeg().av_channel_layout_copy(&samples->ch_layout, &audio_->ch_layout);
    if (ffmpeg().av_frame_get_buffer(samples, 0) < 0) {
        ffmpeg().av_frame_free(&samples);
        return failed("no memory for the sound", 0);
    }
    if (audio_->sample_fmt == AV_SAMPLE_FMT_FLTP) {
        auto* to = reinterpret_cast<float*>(samples->data[0]);
        for (std::size_t i = 0; i < n; ++i) to[i] = float(pendingSound_[i]) / 32768.0f;
    } else {
        std::memcpy(samples->data[0], pendingSound_.data(), n * sizeof(std::int16_t));
    }
    samples->pts = samplesSent_;
    samplesSent_ += std::int64_t(n);
    pendingSound_.erase(pendingSound_.begin(), pendingSound_.begin() + std::ptrdiff_t(n));
    queue(samples, false);
}

void FfmpegVideoFile::sound(const std::int16_t* samples, std::size_t n) {
    if (!audio_ || !fault().empty()) return;
    pendingSound_.insert(pendingSound_.end(), samples, samples + n);
    const auto frameSize = std::size_t(audio_->frame_size);
    while (fault().empty() && pendingSound_.size() >= frameSize) sendSound(frameSize);
}

bool FfmpegVideoFile::finish(std::string& error) {
    std::int64_t finalDelay = -1;
    if (fault().empty() && format_ == VideoFormat::Gif && heldSince_ >= 0) {
        // The last picture, held to the clip's end: the GIF writer gives the
        // last frame the delay it is told.
        const std::int64_t end = std::max(heldSince_ + 2, nextOut_ * 100 / fps_);
        picture_->pts = heldSince_;
        queue(ffmpeg().av_frame_clone(picture_), true);
        finalDelay = end - heldSince_;
    }
    if (audio_ && fault().empty() && !pendingSound_.empty()) {
        // The last samples as a shorter frame where the encoder takes one.
        if (!(audio_->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME))
            pendingSound_.resize(std::size_t(audio_->frame_size), 0);
        sendSound(pendingSound_.size());
    }
    // The encoders' last frames, then the thread is done.
    queue(nullptr, true);
    if (audio_) queue(nullptr, false);
    stopEncoding();
    if (finalDelay >= 0) ffmpeg().av_opt_set_int(output_->priv_data, "final_delay", finalDelay, 0);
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
    ffmpeg().av_packet_free(&packet_);
}

}  // namespace

std::unique_ptr<VideoFile> openVideoFile(const std::string& path, bool squarePixels, std::string& error) {
    VideoSettings settings;
    settings.squarePixels = squarePixels;
    return openVideoFile(path, settings, error);
}

std::unique_ptr<VideoFile> openVideoFile(const std::string& path, const VideoSettings& settings, std::string& error) {
    if (const std::string problem = videoSettingsProblem(settings); !problem.empty()) {
        error = problem;
        return nullptr;
    }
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
    auto file = std::make_unique<FfmpegVideoFile>(path, *format, settings);
    if (!file->open(error)) return nullptr;
    return file;
}

#endif

}  // namespace gourdfray
