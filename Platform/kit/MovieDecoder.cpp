/*
 * Opens a movie from a path, a URL or bytes in memory with the FFmpeg libraries, and decodes it
 * into BGRA pictures and float sound blocks. Open and OpenMemory fill a State and pass it to
 * Finish, which checks the headers, probes the streams and opens the decoders. ReadPicture and
 * ReadSound both run Decode, which feeds packets until a decoder of the wanted kind has a frame,
 * then TakePicture or TakeSound converts it. Both kinds share one read position, so packets of the
 * kind not asked for are dropped on the way. Seek moves that position and resets the decoders.
 */
#include "Platform/kit/MovieDecoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "Platform/kit/Media.h"

#include "Platform/kit/FFmpegLibrary.h"

namespace kit::media
{
namespace
{
// Only reached once Open or OpenMemory found the libraries loaded.
const FFmpegLibrary& FF()
{
    return *GetFFmpegLibrary();
}

// Protocols a movie may be read through: local files and the web. Nothing
// that runs programs, concatenates other inputs or reads other descriptors.
constexpr const char* kProtocols = "file,http,https,tcp,tls";
// Containers the layer reads. Playlists and concatenations, which would open
// further inputs named inside the movie, are not among them.
constexpr const char* kContainers = "mov,mp4,m4a,3gp,3g2,mj2,matroska,webm,avi,mpeg,mpegts,ogg,flv,wav";
// A web server that stops answering ends the read instead of holding it.
constexpr const char* kNetworkTimeoutMicroseconds = "10000000";
// Both the allocation of the read buffer and the size told to avio_alloc_context use this
// constant, and the two must agree.
constexpr int kMemoryReadBlock = 32768;

std::string ErrorText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    FF().av_strerror(code, text, sizeof(text));
    return text;
}

// The libraries' own allocations are bounded as the layer's are: a movie's
// tables and packets claim sizes from its headers (a few hundred bytes can
// claim gigabytes), and no single block a playable movie needs comes near
// this.
constexpr size_t kMaxLibraryAllocation = size_t(256) << 20;

// The static's initialiser runs once, even with several threads opening movies. It calls through
// FF(), so the libraries must be loaded first; both open methods test for that before they come
// here.
void ConfigureLibrary()
{
    static const bool configured = []
    {
        // The layer reports its own errors, naming the movie; the libraries'
        // own lines would only repeat them without the name.
        FF().av_log_set_level(AV_LOG_FATAL);
        FF().av_max_alloc(kMaxLibraryAllocation);
        return true;
    }();
    (void)configured;
}

// Answers -1 for anything but a hex digit, which lets InputFor test both digits of an escape
// before it combines them.
int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The decoder's input for a path or URL: file URLs become their (unescaped)
// path, marked with the file protocol so that no colon in a name picks another.
std::string InputFor(const std::string& pathOrURL)
{
    std::string lower = pathOrURL.substr(0, 8);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
    if (lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0)
        return pathOrURL;
    std::string path = pathOrURL;
    if (lower.rfind("file://", 0) == 0)
    {
        path.clear();
        const std::string escaped = pathOrURL.substr(7);
        for (size_t i = 0; i < escaped.size(); ++i)
        {
            if (escaped[i] == '%' && i + 2 < escaped.size() && HexValue(escaped[i + 1]) >= 0 &&
                HexValue(escaped[i + 2]) >= 0)
            {
                path.push_back(char(HexValue(escaped[i + 1]) * 16 + HexValue(escaped[i + 2])));
                i += 2;
            }
            else
                path.push_back(escaped[i]);
        }
    }
    return "file:" + path;
}

// Converts a count of time base units: 180000 in units of 1/90000 is 2.0 seconds. A missing
// timestamp gives 0, so callers can't tell it from the start of the movie.
double Seconds(int64_t value, AVRational base)
{
    if (value == AV_NOPTS_VALUE || base.den == 0)
        return 0.0;
    return double(value) * av_q2d(base);
}
} // namespace

// Owns every library object of one open movie. Failing paths just drop the State, so each object
// is stored here as soon as it exists, and the destructor copes with members that are still null.
struct MovieDecoder::State
{
    AVFormatContext* format = nullptr;
    // Set only by OpenMemory. For a path or URL the format context opens and closes its own input.
    AVIOContext* io = nullptr;
    // Shared ownership keeps the movie's bytes alive for as long as the read callback may copy
    // from them.
    std::shared_ptr<const std::vector<uint8_t>> bytes;
    // Next byte ReadBytes hands out. It stays between 0 and the size of bytes: reads are cut to
    // what is left, and seeks outside that range are refused.
    int64_t position = 0;
    // One decoder per stream that is read (null for the others).
    std::vector<AVCodecContext*> codecs;
    // Indexed like codecs; TakeSound fills an entry when the stream's first playable block
    // arrives.
    std::vector<SwrContext*> resamplers;
    int videoStream = -1;
    SwsContext* scaler = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    // Set by Decode once the input is used up and the decoders have been told to drain; Seek
    // clears it.
    bool demuxerEnded = false;
    std::vector<TrackDescription> tracks;
    std::string name;

    ~State()
    {
        for (AVCodecContext*& codec : codecs)
            FF().avcodec_free_context(&codec);
        for (SwrContext*& resampler : resamplers)
            FF().swr_free(&resampler);
        FF().sws_freeContext(scaler);
        FF().av_packet_free(&packet);
        FF().av_frame_free(&frame);
        // The format context still refers to io, so it is closed first. Closing it doesn't free an
        // io that was supplied from outside, which is why that is done below.
        FF().avformat_close_input(&format);
        if (io != nullptr)
        {
            // The buffer is freed through io and not through the pointer first allocated, because
            // the library may have replaced it with another while reading.
            FF().av_freep(&io->buffer);
            FF().avio_context_free(&io);
        }
    }

    static int ReadBytes(void* opaque, uint8_t* buffer, int size)
    {
        auto* state = static_cast<State*>(opaque);
        const int64_t total = static_cast<int64_t>(state->bytes->size());
        const int64_t count = std::min<int64_t>(size, total - state->position);
        // The end must be told as AVERROR_EOF, not as a count of 0. With 100 bytes and position
        // 90, a request for 32 gives 10, and the next one gets here.
        if (count <= 0)
            return AVERROR_EOF;
        std::memcpy(buffer, state->bytes->data() + state->position, static_cast<size_t>(count));
        state->position += count;
        return static_cast<int>(count);
    }

    static int64_t SeekBytes(void* opaque, int64_t offset, int whence)
    {
        auto* state = static_cast<State*>(opaque);
        const int64_t total = static_cast<int64_t>(state->bytes->size());
        // The force flag may be combined with any mode; it is removed so that the comparisons
        // below see the plain mode.
        whence &= ~AVSEEK_FORCE;
        // A question about the size, not a move: position stays where it is.
        if (whence == AVSEEK_SIZE)
            return total;
        int64_t target = offset;
        if (whence == SEEK_CUR)
            target = state->position + offset;
        else if (whence == SEEK_END)
            target = total + offset;
        else if (whence != SEEK_SET)
            return AVERROR(EINVAL);
        // A target equal to total is allowed, and the next read then reports the end.
        if (target < 0 || target > total)
            return AVERROR(EINVAL);
        state->position = target;
        return target;
    }
};

namespace
{
// Checks what one stream's headers claim; answers the refusal, or empty.
std::string CheckStreamHeaders(const AVCodecParameters& parameters, const std::string& name)
{
    if (parameters.codec_type == AVMEDIA_TYPE_VIDEO)
    {
        const int64_t width = parameters.width;
        const int64_t height = parameters.height;
        // The order matters: negative values are refused before the casts to unsigned, and each
        // side is bounded before the two are multiplied. A size of 0 passes, since it may be
        // unknown until the probe; Finish refuses it later.
        if (width < 0 || height < 0 || width > MovieDecoder::kMaxFrameDimension ||
            height > MovieDecoder::kMaxFrameDimension ||
            uint64_t(width) * uint64_t(height) > MovieDecoder::kMaxFramePixels)
            return "The movie \"" + name + "\" claims a video frame of " + std::to_string(width) + " x " +
                   std::to_string(height) + " pixels, more than the " +
                   std::to_string(MovieDecoder::kMaxFrameDimension) + " x " +
                   std::to_string(MovieDecoder::kMaxFrameDimension) + " (" +
                   std::to_string(MovieDecoder::kMaxFramePixels) + " pixels) that can be played.";
    }
    else if (parameters.codec_type == AVMEDIA_TYPE_AUDIO)
    {
        const int channels = parameters.ch_layout.nb_channels;
        if (channels < 0 || channels > MovieDecoder::kMaxAudioChannels || parameters.sample_rate < 0 ||
            parameters.sample_rate > MovieDecoder::kMaxAudioSampleRate)
            return "The movie \"" + name + "\" claims an audio stream of " + std::to_string(channels) +
                   " channels at " + std::to_string(parameters.sample_rate) + " Hz, more than the " +
                   std::to_string(MovieDecoder::kMaxAudioChannels) + " channels at " +
                   std::to_string(MovieDecoder::kMaxAudioSampleRate) + " Hz that can be played.";
    }
    return std::string();
}

std::string CheckHeaders(const AVFormatContext& format, const std::string& name)
{
    // The count is tested before the loop, so a container claiming too many streams is refused
    // without looking at any of them.
    if (format.nb_streams > MovieDecoder::kMaxStreams)
        return "The movie \"" + name + "\" has " + std::to_string(format.nb_streams) + " streams, more than the " +
               std::to_string(MovieDecoder::kMaxStreams) + " that can be read.";
    for (unsigned i = 0; i < format.nb_streams; ++i)
    {
        const std::string refusal = CheckStreamHeaders(*format.streams[i]->codecpar, name);
        if (!refusal.empty())
            return refusal;
    }
    return std::string();
}

// Per-stream options of the probe and of each decoder: one thread, and a
// picture limit the decoder applies before it allocates a frame.
AVDictionary* DecoderOptions()
{
    // The caller owns the dictionary and frees it after use. A new one is made for each stream,
    // because the libraries take out the entries they recognise.
    AVDictionary* options = nullptr;
    FF().av_dict_set(&options, "threads", "1", 0);
    FF().av_dict_set_int(&options, "max_pixels", static_cast<int64_t>(MovieDecoder::kMaxFramePixels), 0);
    return options;
}
} // namespace

std::unique_ptr<MovieDecoder> MovieDecoder::Open(const std::string& pathOrURL, std::string* error)
{
    if (GetFFmpegLibrary() == nullptr)
    {
        if (error != nullptr)
            *error = "The movie \"" + pathOrURL + "\" cannot be decoded: " + GetFFmpegLibraryError() + ".";
        return nullptr;
    }
    ConfigureLibrary();
    auto state = std::make_unique<State>();
    state->name = pathOrURL;
    state->format = FF().avformat_alloc_context();
    if (state->format == nullptr)
    {
        if (error != nullptr)
            *error = "The movie \"" + pathOrURL + "\" could not be opened: out of memory.";
        return nullptr;
    }
    // The string must come from the library's own allocator, because the context frees it along
    // with its other options.
    state->format->format_whitelist = FF().av_strdup(kContainers);
    AVDictionary* options = nullptr;
    FF().av_dict_set(&options, "protocol_whitelist", kProtocols, 0);
    FF().av_dict_set(&options, "rw_timeout", kNetworkTimeoutMicroseconds, 0);
    // An https movie comes only from a server whose certificate checks out.
    FF().av_dict_set(&options, "tls_verify", "1", 0);
    const std::string input = InputFor(pathOrURL);
    const int result = FF().avformat_open_input(&state->format, input.c_str(), nullptr, &options);
    // The open leaves behind the entries it didn't use, so the dictionary is freed on success and
    // on failure alike.
    FF().av_dict_free(&options);
    if (result < 0)
    {
        // The context is freed by the failed open.
        state->format = nullptr;
        if (error != nullptr)
            *error = "The movie \"" + pathOrURL + "\" could not be opened: " + ErrorText(result) + ".";
        return nullptr;
    }
    return Finish(std::move(state), error);
}

std::unique_ptr<MovieDecoder> MovieDecoder::OpenMemory(std::shared_ptr<const std::vector<uint8_t>> bytes,
                                                       const std::string& name, std::string* error)
{
    auto fail = [&](const std::string& why)
    {
        if (error != nullptr)
            *error = "The movie \"" + name + "\" could not be opened: " + why;
        return nullptr;
    };
    if (GetFFmpegLibrary() == nullptr)
        return fail(GetFFmpegLibraryError() + ".");
    ConfigureLibrary();
    if (bytes == nullptr || bytes->empty())
        return fail("it holds no bytes.");
    // The size is tested before anything is allocated for the movie.
    if (bytes->size() > kMaxMemoryBytes)
        return fail("its " + std::to_string(bytes->size()) + " bytes are more than the " +
                    std::to_string(kMaxMemoryBytes) + " that can be read from memory.");
    auto state = std::make_unique<State>();
    state->name = name;
    state->bytes = std::move(bytes);
    auto* buffer = static_cast<uint8_t*>(FF().av_malloc(kMemoryReadBlock));
    if (buffer == nullptr)
        return fail("out of memory.");
    // The callbacks get the State's raw address. Moving the unique_ptr into Finish and then into
    // the decoder doesn't move the State itself, so the address stays good. The 0 makes the input
    // read-only.
    state->io = FF().avio_alloc_context(buffer, kMemoryReadBlock, 0, state.get(), &State::ReadBytes, nullptr,
                                        &State::SeekBytes);
    state->format = FF().avformat_alloc_context();
    if (state->io == nullptr || state->format == nullptr)
    {
        // Without an io nothing else owns the buffer, so it is freed here. If only the format
        // context failed, the State's destructor frees the buffer through io.
        if (state->io == nullptr)
            FF().av_free(buffer);
        return fail("out of memory.");
    }
    // Must be set before the open: with no file name given, this is the only input the library
    // has.
    state->format->pb = state->io;
    state->format->format_whitelist = FF().av_strdup(kContainers);
    const int result = FF().avformat_open_input(&state->format, nullptr, nullptr, nullptr);
    if (result < 0)
    {
        // The failed open has freed the context, and clearing the pointer keeps the destructor
        // from freeing it twice. The io is still the State's to free.
        state->format = nullptr;
        return fail(ErrorText(result) + ".");
    }
    return Finish(std::move(state), error);
}

// Shared second half of both open methods. It takes over the State, so every failing return frees
// the movie, and on success the State passes to the new decoder.
std::unique_ptr<MovieDecoder> MovieDecoder::Finish(std::unique_ptr<State> state, std::string* error)
{
    // A copy, because the name is needed again after the State has been moved into the decoder.
    const std::string name = state->name;
    auto fail = [&](const std::string& why)
    {
        if (error != nullptr)
            *error = why;
        return nullptr;
    };
    AVFormatContext* format = state->format;
    // What the container's headers claim, before the probe decodes anything
    // (a decoder sizes its first picture from them).
    std::string refusal = CheckHeaders(*format, name);
    if (!refusal.empty())
        return fail(refusal);
    // One dictionary for each stream known now. The probe may add streams, so the freeing loop
    // goes by this vector and not by the new stream count.
    std::vector<AVDictionary*> probeOptions(format->nb_streams, nullptr);
    for (AVDictionary*& options : probeOptions)
        options = DecoderOptions();
    const int probed = FF().avformat_find_stream_info(format, probeOptions.empty() ? nullptr : probeOptions.data());
    for (AVDictionary*& options : probeOptions)
        FF().av_dict_free(&options);
    if (probed < 0)
        return fail("The movie \"" + name + "\" could not be read: " + ErrorText(probed) + ".");
    // The probe may have read more streams and the sizes of their bitstreams.
    refusal = CheckHeaders(*format, name);
    if (!refusal.empty())
        return fail(refusal);

    // Sized after the probe, so streams it discovered have a slot too.
    state->codecs.assign(format->nb_streams, nullptr);
    state->resamplers.assign(format->nb_streams, nullptr);
    std::vector<TrackDescription> audioTracks;
    for (unsigned i = 0; i < format->nb_streams; ++i)
    {
        AVStream* stream = format->streams[i];
        const AVCodecParameters* parameters = stream->codecpar;
        // An attached picture, such as cover art, is stored as a video stream but isn't a movie
        // track; a sound file with a cover therefore has no video.
        const bool video =
            parameters->codec_type == AVMEDIA_TYPE_VIDEO && (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) == 0;
        const bool audio = parameters->codec_type == AVMEDIA_TYPE_AUDIO;
        // Keeps the first video stream and all audio streams. With audio, video, video in the
        // container, streams 0 and 1 get decoders and stream 2 is passed over.
        if ((!video || state->videoStream >= 0) && !audio)
            continue;
        // Sizes of 0 got through the header check, but after the probe they mean that no size
        // could be found.
        if (video && (parameters->width <= 0 || parameters->height <= 0))
            return fail("The movie \"" + name + "\" has a video stream without a frame size.");
        if (audio && (parameters->ch_layout.nb_channels <= 0 || parameters->sample_rate <= 0))
            return fail("The movie \"" + name + "\" has an audio stream without channels or a sample rate.");
        const AVCodec* decoder = FF().avcodec_find_decoder(parameters->codec_id);
        if (decoder == nullptr)
            return fail("The movie \"" + name + "\" has a " + (video ? "video" : "audio") + " stream in \"" +
                        FF().avcodec_get_name(parameters->codec_id) + "\", which cannot be decoded.");
        AVCodecContext* codec = FF().avcodec_alloc_context3(decoder);
        // Stored before it is checked, so the State frees it if a step below fails.
        state->codecs[i] = codec;
        if (codec == nullptr || FF().avcodec_parameters_to_context(codec, parameters) < 0)
            return fail("The movie \"" + name + "\" could not be opened: out of memory.");
        // Tells the decoder which units the packets' timestamps are in.
        codec->pkt_timebase = stream->time_base;
        AVDictionary* options = DecoderOptions();
        const int opened = FF().avcodec_open2(codec, decoder, &options);
        FF().av_dict_free(&options);
        if (opened < 0)
            return fail("The movie \"" + name + "\" has a stream that cannot be decoded: " + ErrorText(opened) + ".");

        TrackDescription track;
        // One more than the stream's index, the same rule TakeSound uses, so a sound block can be
        // matched to its track.
        track.trackID = static_cast<int32_t>(i + 1);
        track.video = video;
        // A time base of 1/90000 gives 90000. One such as 1001/30000 is not a whole number of
        // units per second and gets 600.
        track.naturalTimeScale = stream->time_base.num == 1 && stream->time_base.den > 0 ? stream->time_base.den : 600;
        // A stream without a length of its own takes the container's, which is counted in
        // AV_TIME_BASE units.
        track.durationSeconds = stream->duration != AV_NOPTS_VALUE ? Seconds(stream->duration, stream->time_base)
                                                                   : Seconds(format->duration, AV_TIME_BASE_Q);
        track.codec = parameters->codec_tag;
        if (const AVDictionaryEntry* language = FF().av_dict_get(stream->metadata, "language", nullptr, 0))
            track.languageCode = language->value;
        if (video)
        {
            state->videoStream = static_cast<int>(i);
            track.width = parameters->width;
            track.height = parameters->height;
            // A denominator of 0 means the rate is unknown, so the average is tried first, then
            // the other rate, and at last 0. A rate of 30000/1001 comes out as about 29.97.
            const AVRational rate = stream->avg_frame_rate.den != 0 ? stream->avg_frame_rate : stream->r_frame_rate;
            track.nominalFrameRate = rate.den != 0 ? av_q2d(rate) : 0.0;
            track.depth = 24;
            state->tracks.push_back(track);
        }
        else
        {
            track.channels = parameters->ch_layout.nb_channels;
            track.sampleRate = parameters->sample_rate;
            track.nominalFrameRate = 0.0;
            track.depth = 0;
            audioTracks.push_back(track);
        }
    }
    // The video track comes first wherever it stands in the container, followed by the audio
    // tracks in stream order. Their IDs still follow the stream index, so the first track may have
    // ID 2.
    state->tracks.insert(state->tracks.end(), audioTracks.begin(), audioTracks.end());
    if (state->tracks.empty())
        return fail("The movie \"" + name + "\" has no video or audio stream.");
    state->packet = FF().av_packet_alloc();
    state->frame = FF().av_frame_alloc();
    if (state->packet == nullptr || state->frame == nullptr)
        return fail("The movie \"" + name + "\" could not be opened: out of memory.");

    double duration = Seconds(format->duration, AV_TIME_BASE_Q);
    // The movie lasts as long as its longest track, even if the container claims less or nothing.
    for (const TrackDescription& track : state->tracks)
        duration = std::max(duration, track.durationSeconds);
    std::unique_ptr<MovieDecoder> decoder(new MovieDecoder(std::move(state)));
    decoder->m_Duration = std::isfinite(duration) && duration > 0.0 ? duration : 0.0;
    decoder->m_Name = name;
    return decoder;
}

MovieDecoder::MovieDecoder(std::unique_ptr<State> state)
    : m_State(std::move(state))
{
}

// Defined here because State is complete only in this file, and destroying the unique_ptr needs
// the complete type.
MovieDecoder::~MovieDecoder() = default;

const std::vector<TrackDescription>& MovieDecoder::Tracks() const
{
    return m_State->tracks;
}

bool MovieDecoder::HasVideo() const
{
    return m_State->videoStream >= 0;
}

// The error is cleared first, so false with an empty error means the end or no video, and false
// with a text means a failure.
bool MovieDecoder::ReadPicture(DecodedPicture& out, std::string* error)
{
    if (error != nullptr)
        error->clear();
    if (m_State->videoStream < 0)
        return false;
    return Decode(true, &out, nullptr, error);
}

bool MovieDecoder::ReadSound(DecodedSound& out, std::string* error)
{
    if (error != nullptr)
        error->clear();
    // Needs no test for audio streams: Decode finds no matching decoder and answers false without
    // an error.
    return Decode(false, nullptr, &out, error);
}

// Each round first asks the decoders of the wanted kind for a finished frame, and reads one more
// packet only when none has one. A packet may yield no frame or several, so reading and decoding
// don't run in step.
bool MovieDecoder::Decode(bool wantVideo, DecodedPicture* picture, DecodedSound* sound, std::string* error)
{
    State& state = *m_State;
    auto fail = [&](const std::string& why)
    {
        if (error != nullptr)
            *error = "The movie \"" + m_Name + "\" could not be decoded: " + why;
        return false;
    };
    for (;;)
    {
        // A decoder with a frame ready answers first; one past its end has
        // nothing more.
        bool anyOpen = false;
        for (size_t i = 0; i < state.codecs.size(); ++i)
        {
            AVCodecContext* codec = state.codecs[i];
            const bool isVideo = static_cast<int>(i) == state.videoStream;
            if (codec == nullptr || isVideo != wantVideo)
                continue;
            const int received = FF().avcodec_receive_frame(codec, state.frame);
            // With several audio streams, the first in stream order that has a block ready
            // answers, and the block's trackID tells which it was.
            if (received == 0)
                return wantVideo ? TakePicture(*picture, error) : TakeSound(i, *sound);
            if (received == AVERROR_EOF)
                continue;
            if (received != AVERROR(EAGAIN))
                return fail(ErrorText(received) + ".");
            // AVERROR(EAGAIN) means that this decoder can still give frames but needs another
            // packet first.
            anyOpen = true;
        }
        if (!anyOpen)
            return false;
        if (state.demuxerEnded)
            return false;
        const int read = FF().av_read_frame(state.format, state.packet);
        if (read < 0)
        {
            // A read error with the input at its end counts as the end. One in mid-stream, such as
            // a connection that timed out, is reported.
            if (read != AVERROR_EOF && (state.format->pb == nullptr || !FF().avio_feof(state.format->pb)))
                return fail(ErrorText(read) + ".");
            // The end (or a movie cut short): the decoders give what they hold.
            state.demuxerEnded = true;
            // A null packet makes a decoder give up the frames it holds back. Decoders of both
            // kinds get it, because the end is reached only once and the other kind may be read
            // afterwards.
            for (AVCodecContext* codec : state.codecs)
                if (codec != nullptr)
                    FF().avcodec_send_packet(codec, nullptr);
            continue;
        }
        const int index = state.packet->stream_index;
        // Some containers bring up new streams while they are read. Their index lies past codecs,
        // so their packets are dropped instead of indexing out of range.
        AVCodecContext* codec =
            index >= 0 && static_cast<size_t>(index) < state.codecs.size() ? state.codecs[index] : nullptr;
        const bool isVideo = index == state.videoStream;
        if (codec != nullptr && isVideo == wantVideo)
        {
            const int sent = FF().avcodec_send_packet(codec, state.packet);
            // The decoder keeps its own reference to the data, so the packet can be released at
            // once for the next read.
            FF().av_packet_unref(state.packet);
            // A damaged packet is skipped, as a player would; the stream goes on.
            if (sent < 0 && sent != AVERROR(EAGAIN) && sent != AVERROR_INVALIDDATA)
                return fail(ErrorText(sent) + ".");
        }
        else
            FF().av_packet_unref(state.packet);
    }
}

bool MovieDecoder::TakePicture(DecodedPicture& out, std::string* error)
{
    State& state = *m_State;
    AVFrame* frame = state.frame;
    const AVStream* stream = state.format->streams[state.videoStream];
    const int width = frame->width;
    const int height = frame->height;
    // The size is tested again because a bitstream can change it after the headers were checked,
    // and the buffer below is allocated from it. Up to here out hasn't been touched.
    if (width <= 0 || height <= 0 || uint64_t(width) > kMaxFrameDimension || uint64_t(height) > kMaxFrameDimension ||
        uint64_t(width) * uint64_t(height) > kMaxFramePixels)
    {
        FF().av_frame_unref(frame);
        if (error != nullptr)
            *error = "The movie \"" + m_Name + "\" decoded a video frame of " + std::to_string(width) + " x " +
                     std::to_string(height) + " pixels, more than can be played.";
        return false;
    }
    // Reuses the scaler while size and pixel format stay the same; otherwise the call frees the
    // old one and makes another. Source and target sizes are equal, so only the pixel format is
    // converted.
    state.scaler = FF().sws_getCachedContext(state.scaler, width, height, static_cast<AVPixelFormat>(frame->format),
                                             width, height, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (state.scaler == nullptr)
    {
        FF().av_frame_unref(frame);
        if (error != nullptr)
            *error = "The movie \"" + m_Name + "\" has video frames that cannot be converted.";
        return false;
    }
    out.width = static_cast<uint32_t>(width);
    out.height = static_cast<uint32_t>(height);
    // Rows are packed without padding, four bytes a pixel: 1920 x 1080 takes 8294400 bytes with a
    // stride of 7680.
    out.bgra.assign(size_t(width) * size_t(height) * 4, 0);
    uint8_t* planes[4] = {out.bgra.data(), nullptr, nullptr, nullptr};
    const int strides[4] = {width * 4, 0, 0, 0};
    FF().sws_scale(state.scaler, frame->data, frame->linesize, 0, height, planes, strides);
    const int64_t timestamp =
        frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
    out.timestamp = timestamp != AV_NOPTS_VALUE ? timestamp : 0;
    // 0 only marks a time base that isn't one over a whole number; it is replaced below before the
    // picture is returned.
    out.timeScale = stream->time_base.num == 1 && stream->time_base.den > 0 ? stream->time_base.den : 0;
    out.seconds = Seconds(out.timestamp, stream->time_base);
    if (out.timeScale == 0)
    {
        // An unusual time base: the picture's time in microseconds.
        out.timeScale = 1000000;
        // With a time base of 1001/30000, timestamp 30 is 1.001 seconds and becomes 1001000. The
        // seconds are worked out beforehand, since they need the timestamp in the stream's own
        // units.
        out.timestamp = static_cast<int64_t>(std::llround(out.seconds * 1e6));
    }
    FF().av_frame_unref(frame);
    return true;
}

// Answers true on every path, because false would tell the reader that the sound has ended. Empty
// channels stand for a block without playable samples.
bool MovieDecoder::TakeSound(size_t streamIndex, DecodedSound& out)
{
    State& state = *m_State;
    AVFrame* frame = state.frame;
    AVCodecContext* codec = state.codecs[streamIndex];
    const AVStream* stream = state.format->streams[streamIndex];
    const int channels = frame->ch_layout.nb_channels;
    if (channels <= 0 || channels > kMaxAudioChannels || frame->sample_rate <= 0 ||
        frame->sample_rate > kMaxAudioSampleRate || frame->nb_samples <= 0 ||
        uint32_t(frame->nb_samples) > kMaxSoundBlockFrames)
    {
        FF().av_frame_unref(frame);
        out.channels.clear();
        return true; // a block that cannot be played is silence
    }
    // A reference into the State, so the resampler made for the first playable block serves the
    // later ones. Rate and layout are the same on both sides; only the samples change, to one
    // float plane per channel.
    SwrContext*& resampler = state.resamplers[streamIndex];
    if (resampler == nullptr)
    {
        if (FF().swr_alloc_set_opts2(&resampler, &frame->ch_layout, AV_SAMPLE_FMT_FLTP, frame->sample_rate,
                                     &frame->ch_layout, static_cast<AVSampleFormat>(frame->format), frame->sample_rate,
                                     0, nullptr) < 0 ||
            FF().swr_init(resampler) < 0)
        {
            // Freeing also clears the State's entry, so the next block tries again from the start.
            FF().swr_free(&resampler);
            FF().av_frame_unref(frame);
            out.channels.clear();
            return true;
        }
    }
    (void)codec;
    // An upper bound, not the exact count: the vectors are made this long first and cut to the
    // true count after the conversion. With a bound of 1040 and 1024 samples converted, each
    // channel ends with 1024.
    const int capacity = FF().swr_get_out_samples(resampler, frame->nb_samples);
    out.channels.assign(static_cast<size_t>(channels), std::vector<float>(static_cast<size_t>(std::max(capacity, 0))));
    std::vector<uint8_t*> planes(static_cast<size_t>(channels));
    for (int c = 0; c < channels; ++c)
        planes[static_cast<size_t>(c)] = reinterpret_cast<uint8_t*>(out.channels[static_cast<size_t>(c)].data());
    const int converted = FF().swr_convert(resampler, planes.data(), capacity,
                                           const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
    // A failed conversion returns a negative count, which leaves the channels present but empty.
    for (std::vector<float>& channel : out.channels)
        channel.resize(static_cast<size_t>(std::max(converted, 0)));
    const int64_t timestamp =
        frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
    out.seconds = Seconds(timestamp, stream->time_base);
    out.sampleRate = frame->sample_rate;
    out.trackID = static_cast<uint32_t>(streamIndex + 1);
    FF().av_frame_unref(frame);
    return true;
}

bool MovieDecoder::Seek(double seconds)
{
    State& state = *m_State;
    // Stream -1 below means that the target is in AV_TIME_BASE units, so 2.5 seconds is 2500000.
    // Negative times go to the start.
    const int64_t target = static_cast<int64_t>(std::max(seconds, 0.0) * AV_TIME_BASE);
    // The target is also the latest position allowed, so reading resumes at or before the time
    // asked for. The first picture may therefore be earlier than that, and its seconds field
    // tells.
    const int result =
        FF().avformat_seek_file(state.format, -1, std::numeric_limits<int64_t>::min(), target, target, 0);
    // Drops frames held from the old position and lets decoders that were drained at the end
    // accept packets again. This is done even if the seek failed.
    for (AVCodecContext* codec : state.codecs)
        if (codec != nullptr)
            FF().avcodec_flush_buffers(codec);
    state.demuxerEnded = false;
    return result >= 0;
}
} // namespace kit::media
