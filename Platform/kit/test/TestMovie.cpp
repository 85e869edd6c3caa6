/*
 * Encodes small QuickTime movies with known content, one solid colour per picture and an optional
 * sine tone, so that decoded output can be compared with computed values. WriteTestMovie sets up
 * an Encoder, feeds it a picture and then its sound block in turn, drains both codecs and finishes
 * the container. The tone and length functions give the expected sound without decoding. The
 * remaining functions work on the finished file's bytes, for instance to change the frame size its
 * headers state.
 */
#include "Platform/kit/test/TestMovie.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

#include "Platform/kit/FFmpegLibrary.h"

namespace kit::test
{
namespace
{
// Only reached once WriteTestMovie found the libraries loaded.
const FFmpegLibrary& FF()
{
    return *GetFFmpegLibrary();
}

constexpr double kPi = 3.14159265358979323846;

std::string ErrorText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    FF().av_strerror(code, text, sizeof(text));
    return text;
}

// Owns all that a movie in progress has allocated, so WriteTestMovie can return at any step and
// leave the release to the destructor. The two streams belong to the format context and go with
// it.
struct Encoder
{
    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    AVStream* videoStream = nullptr;
    AVStream* audioStream = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    SwsContext* scaler = nullptr;
    bool opened = false;

    ~Encoder()
    {
        // These calls accept null, so a half-built encoder is released the same way. The file is
        // closed before the context that holds its handle is freed.
        FF().sws_freeContext(scaler);
        FF().av_frame_free(&frame);
        FF().av_packet_free(&packet);
        FF().avcodec_free_context(&video);
        FF().avcodec_free_context(&audio);
        if (format != nullptr)
        {
            if (opened)
                FF().avio_closep(&format->pb);
            FF().avformat_free_context(format);
        }
    }

    // Sends one frame (null: the end) and writes what the encoder gives.
    int Send(AVCodecContext* codec, AVStream* stream, AVFrame* input)
    {
        int result = FF().avcodec_send_frame(codec, input);
        if (result < 0)
            return result;
        // One frame may yield no packet, one or several. EAGAIN means the codec wants more input
        // and EOF that it is drained; both end the loop as success.
        for (;;)
        {
            result = FF().avcodec_receive_packet(codec, packet);
            if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
                return 0;
            if (result < 0)
                return result;
            // Each picture lasts one frame, the last one too (the container
            // would otherwise end the movie where the last picture starts).
            if (packet->duration == 0 && codec->codec_type == AVMEDIA_TYPE_VIDEO)
                packet->duration = 1;
            // The muxer may have picked another tick for the stream when the header was written.
            // With a codec tick of 1/10 s and a stream tick of 1/10000 s, time 3 becomes 3000. The
            // duration is scaled too, so it has to be set in codec ticks before this.
            FF().av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            // The call takes over the packet's data and leaves the packet blank, ready for the
            // next receive.
            result = FF().av_interleaved_write_frame(format, packet);
            if (result < 0)
                return result;
        }
    }
};
} // namespace

TestMovieSpec DefaultTestMovie()
{
    TestMovieSpec spec;
    spec.frameColours = {{{220, 30, 30}}, {{30, 200, 40}}, {{30, 40, 210}}, {{235, 235, 235}}};
    return spec;
}

// Counts sample frames (one sample for each channel), whatever the channel number. It multiplies
// before dividing: 4 pictures at 10 per second and 44100 Hz give 17640. The frame rate must not be
// zero.
uint32_t TestMovieSoundFrames(const TestMovieSpec& spec)
{
    return static_cast<uint32_t>(spec.frameColours.size() * static_cast<size_t>(spec.sampleRate) /
                                 static_cast<size_t>(spec.framesPerSecond));
}

// Depends on the frame number alone, so the wave runs on unbroken across blocks and a test can
// work out any sample. At 441 Hz and a 44100 Hz rate, frame 25 is a quarter wave: 12000 on channel
// 0, 6000 on any other.
int16_t TestMovieToneSample(const TestMovieSpec& spec, uint32_t frame, int32_t channel)
{
    const double level = channel == 0 ? 12000.0 : 6000.0;
    return static_cast<int16_t>(
        std::lround(level * std::sin(2.0 * kPi * spec.toneHz * double(frame) / double(spec.sampleRate))));
}

// On failure returns false and, when error is not null, stores the step and its reason there. The
// path is first written to at avio_open, so a later failure can leave a partial file behind.
bool WriteTestMovie(const std::string& path, const TestMovieSpec& spec, std::string* error)
{
    auto fail = [&](const std::string& what, int code)
    {
        if (error != nullptr)
            *error = what + ": " + ErrorText(code);
        return false;
    };
    // Has to come before any use of FF(), which dereferences this pointer. The fail helper uses it
    // as well, so the loader's own text is reported instead.
    if (GetFFmpegLibrary() == nullptr)
    {
        if (error != nullptr)
            *error = GetFFmpegLibraryError();
        return false;
    }
    // Motion JPEG's full-range pictures make the converter warn, and the
    // damaged movies tests make of these make the demuxer complain; the
    // errors that matter are the ones this and the media layer report.
    FF().av_log_set_level(AV_LOG_FATAL);
    // Declared after the library check because its destructor calls FF() too.
    Encoder encoder;
    int result = FF().avformat_alloc_output_context2(&encoder.format, nullptr, "mov", path.c_str());
    if (result < 0 || encoder.format == nullptr)
        return fail("no QuickTime muxer", result);
    // Such a container keeps the codec setup data in its own header. The flag must be on each
    // codec before it is opened, as that is when the data is produced.
    const bool globalHeader = (encoder.format->oformat->flags & AVFMT_GLOBALHEADER) != 0;
    encoder.packet = FF().av_packet_alloc();
    encoder.frame = FF().av_frame_alloc();

    const AVCodec* videoCodec = FF().avcodec_find_encoder(spec.jpegFrames ? AV_CODEC_ID_MJPEG : AV_CODEC_ID_MPEG4);
    if (videoCodec == nullptr)
        return fail("no video encoder", AVERROR_ENCODER_NOT_FOUND);
    const AVPixelFormat pixels = spec.jpegFrames ? AV_PIX_FMT_YUVJ420P : AV_PIX_FMT_YUV420P;
    encoder.video = FF().avcodec_alloc_context3(videoCodec);
    encoder.video->width = static_cast<int>(spec.width);
    encoder.video->height = static_cast<int>(spec.height);
    encoder.video->pix_fmt = pixels;
    // One tick is one picture, so a picture's time is simply its index.
    encoder.video->time_base = AVRational{1, spec.framesPerSecond};
    encoder.video->framerate = AVRational{spec.framesPerSecond, 1};
    // Each picture is a key frame and none is reordered, so any of them decodes without its
    // neighbours.
    encoder.video->gop_size = 1;
    encoder.video->max_b_frames = 0;
    // The finest quantiser: solid colours come back within a few levels.
    encoder.video->qmin = 1;
    encoder.video->qmax = 2;
    encoder.video->flags |= AV_CODEC_FLAG_QSCALE;
    encoder.video->global_quality = FF_QP2LAMBDA * 1;
    if (globalHeader)
        encoder.video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if ((result = FF().avcodec_open2(encoder.video, videoCodec, nullptr)) < 0)
        return fail("the MPEG-4 encoder did not open", result);
    encoder.videoStream = FF().avformat_new_stream(encoder.format, nullptr);
    encoder.videoStream->time_base = encoder.video->time_base;
    // Copied after the codec is opened, so that the setup data made by opening reaches the stream.
    FF().avcodec_parameters_from_context(encoder.videoStream->codecpar, encoder.video);

    // With no channels encoder.audio stays null, which is what the later steps test to leave sound
    // out.
    if (spec.channels > 0)
    {
        const AVCodec* audioCodec = FF().avcodec_find_encoder(AV_CODEC_ID_PCM_S16LE);
        if (audioCodec == nullptr)
            return fail("no PCM encoder", AVERROR_ENCODER_NOT_FOUND);
        encoder.audio = FF().avcodec_alloc_context3(audioCodec);
        encoder.audio->sample_fmt = AV_SAMPLE_FMT_S16;
        encoder.audio->sample_rate = spec.sampleRate;
        FF().av_channel_layout_default(&encoder.audio->ch_layout, spec.channels);
        encoder.audio->time_base = AVRational{1, spec.sampleRate};
        if (globalHeader)
            encoder.audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if ((result = FF().avcodec_open2(encoder.audio, audioCodec, nullptr)) < 0)
            return fail("the PCM encoder did not open", result);
        encoder.audioStream = FF().avformat_new_stream(encoder.format, nullptr);
        encoder.audioStream->time_base = encoder.audio->time_base;
        FF().avcodec_parameters_from_context(encoder.audioStream->codecpar, encoder.audio);
    }

    if ((result = FF().avio_open(&encoder.format->pb, path.c_str(), AVIO_FLAG_WRITE)) < 0)
        return fail("cannot write " + path, result);
    // Set only once the file is open, so the destructor closes nothing that was not opened.
    encoder.opened = true;
    AVDictionary* options = nullptr;
    if (spec.headersFirst)
        FF().av_dict_set(&options, "movflags", "+faststart", 0);
    result = FF().avformat_write_header(encoder.format, &options);
    // The header call leaves the options it did not use in the dictionary, so it is freed before
    // the result is looked at, on success and failure alike.
    FF().av_dict_free(&options);
    if (result < 0)
        return fail("the header was not written", result);

    // Both sizes are equal, so only the pixel format is converted.
    encoder.scaler = FF().sws_getContext(static_cast<int>(spec.width), static_cast<int>(spec.height), AV_PIX_FMT_RGB24,
                                         static_cast<int>(spec.width), static_cast<int>(spec.height), pixels,
                                         SWS_BILINEAR, nullptr, nullptr, nullptr);
    std::vector<uint8_t> rgb(size_t(spec.width) * spec.height * 3);
    const uint32_t soundPerFrame = static_cast<uint32_t>(spec.sampleRate / spec.framesPerSecond);
    uint32_t soundWritten = 0;
    for (size_t index = 0; index < spec.frameColours.size(); ++index)
    {
        for (size_t p = 0; p < rgb.size(); p += 3)
            std::memcpy(&rgb[p], spec.frameColours[index].data(), 3);
        // The same frame object carries pictures and sound in turn. Unreferencing clears its
        // fields and lets go of its buffer, so the format and size are set again before each new
        // allocation; a codec still using the old data holds its own reference.
        FF().av_frame_unref(encoder.frame);
        encoder.frame->format = pixels;
        encoder.frame->width = static_cast<int>(spec.width);
        encoder.frame->height = static_cast<int>(spec.height);
        if ((result = FF().av_frame_get_buffer(encoder.frame, 0)) < 0)
            return fail("no picture", result);
        const uint8_t* source[1] = {rgb.data()};
        const int sourceStride[1] = {static_cast<int>(spec.width) * 3};
        FF().sws_scale(encoder.scaler, source, sourceStride, 0, static_cast<int>(spec.height), encoder.frame->data,
                       encoder.frame->linesize);
        encoder.frame->pts = static_cast<int64_t>(index);
        if ((result = encoder.Send(encoder.video, encoder.videoStream, encoder.frame)) < 0)
            return fail("a frame was not encoded", result);

        if (encoder.audio == nullptr)
            continue;
        FF().av_frame_unref(encoder.frame);
        encoder.frame->format = AV_SAMPLE_FMT_S16;
        encoder.frame->sample_rate = spec.sampleRate;
        encoder.frame->nb_samples = static_cast<int>(soundPerFrame);
        FF().av_channel_layout_copy(&encoder.frame->ch_layout, &encoder.audio->ch_layout);
        if ((result = FF().av_frame_get_buffer(encoder.frame, 0)) < 0)
            return fail("no sound block", result);
        auto* samples = reinterpret_cast<int16_t*>(encoder.frame->data[0]);
        // Samples are interleaved: in stereo, channel 1 of frame 5 is at index 11. Adding
        // soundWritten continues the tone where the last block stopped.
        for (uint32_t f = 0; f < soundPerFrame; ++f)
            for (int32_t c = 0; c < spec.channels; ++c)
                samples[size_t(f) * size_t(spec.channels) + size_t(c)] = TestMovieToneSample(spec, soundWritten + f, c);
        // The sound tick is one sample frame, so with blocks of 4410 the second block starts at
        // 4410.
        encoder.frame->pts = soundWritten;
        soundWritten += soundPerFrame;
        if ((result = encoder.Send(encoder.audio, encoder.audioStream, encoder.frame)) < 0)
            return fail("a sound block was not encoded", result);
    }
    // A null frame makes a codec hand over what it still holds. Both are drained before the
    // trailer, after which no packet can be added.
    if ((result = encoder.Send(encoder.video, encoder.videoStream, nullptr)) < 0)
        return fail("the video did not end", result);
    if (encoder.audio != nullptr && (result = encoder.Send(encoder.audio, encoder.audioStream, nullptr)) < 0)
        return fail("the sound did not end", result);
    // Writes the index that players need to find the samples; with headersFirst this is also when
    // the index is moved to the front.
    if ((result = FF().av_write_trailer(encoder.format)) < 0)
        return fail("the trailer was not written", result);
    return true;
}

// Changes only the stated size, in place; the coded picture data and the file's length stay as
// they were. Returns whether at least one header was found.
bool ClaimTestMovieFrameSize(std::vector<uint8_t>& movie, uint16_t width, uint16_t height)
{
    // The visual sample entry: its type, 6 reserved bytes, the data reference
    // index, 16 bytes of version, vendor and qualities, then width and height.
    constexpr size_t kSizeOffset = 4 + 6 + 2 + 16;
    bool found = false;
    // The bound keeps byte i + 8, the last one the JPEG branch writes, inside the data. Adding on
    // the left avoids wrap-around for input shorter than 9 bytes, which is left untouched.
    for (size_t i = 0; i + 9 <= movie.size(); ++i)
    {
        // A baseline JPEG frame header: its marker, length and precision,
        // then height and width.
        if (movie[i] == 0xFF && movie[i + 1] == 0xC0 && movie[i + 2] == 0x00 && movie[i + 3] == 0x11)
        {
            // Values are big-endian: 640 is stored as 0x02 0x80. Height comes first here, the
            // reverse of the sample entry below.
            movie[i + 5] = uint8_t(height >> 8);
            movie[i + 6] = uint8_t(height);
            movie[i + 7] = uint8_t(width >> 8);
            movie[i + 8] = uint8_t(width);
            found = true;
            continue;
        }
        // The length test comes first, so neither the comparisons nor the writes below can pass
        // the end.
        if (i + kSizeOffset + 4 > movie.size() ||
            (std::memcmp(&movie[i], "mp4v", 4) != 0 && std::memcmp(&movie[i], "jpeg", 4) != 0))
            continue;
        // For a type found at byte 100, width goes to 128 and 129 and height to 130 and 131.
        uint8_t* size = &movie[i + kSizeOffset];
        size[0] = uint8_t(width >> 8);
        size[1] = uint8_t(width);
        size[2] = uint8_t(height >> 8);
        size[3] = uint8_t(height);
        found = true;
    }
    return found;
}

// A file that cannot be opened gives an empty vector, the same as an empty file.
std::vector<uint8_t> ReadTestFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces any earlier content. If the file did not open, the write does nothing and the result is
// false.
bool WriteTestFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}
} // namespace kit::test
