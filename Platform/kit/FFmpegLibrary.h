/*
 * Declares a table of FFmpeg function pointers and the five name lists it is built from. Each list
 * is a macro that applies another macro to every name in it: FFmpegLibrary uses the lists to
 * declare its members, and the loader uses the same lists to look the names up, so one new line in
 * a list adds both the member and its lookup. Callers fetch the table with GetFFmpegLibrary, check
 * it for null and then call FFmpeg through its members. A direct call of an FFmpeg function would
 * compile but leave a symbol for the linker to find.
 */
#pragma once
// FFmpegLibrary: the FFmpeg functions the media layer (MovieDecoder.h) and the
// tests' movie encoder call, taken from the shared libraries when the first
// movie needs them instead of at program start. The libraries bring dozens of
// codec libraries of their own, some of which allocate in their static
// initialisers, before the engine's allocator (which replaces operator new)
// can serve them; a run that never plays a movie loads none of them.
//
// GetFFmpegLibrary is thread-safe; the libraries stay loaded until the
// process ends. The header only supplies types and constants: nothing here
// links against FFmpeg.
#include <string>

// These are C headers without linkage guards of their own, so the including file has to give them
// C linkage. They also define the LIBAV..._VERSION_MAJOR style macros from which the loader builds
// the file names, which ties the libraries opened at run time to the major versions whose types
// and struct layouts were compiled in.
extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

// Every FFmpeg function the kit calls, by the library that has it. Each entry
// has the exact type the header declares.
#define KIT_FFMPEG_AVUTIL_FUNCTIONS(X)                                                                                 \
    X(av_channel_layout_copy)                                                                                          \
    X(av_channel_layout_default)                                                                                       \
    X(av_dict_free)                                                                                                    \
    X(av_dict_get)                                                                                                     \
    X(av_dict_set)                                                                                                     \
    X(av_dict_set_int)                                                                                                 \
    X(av_frame_alloc)                                                                                                  \
    X(av_frame_free)                                                                                                   \
    X(av_frame_get_buffer)                                                                                             \
    X(av_frame_unref)                                                                                                  \
    X(av_free)                                                                                                         \
    X(av_freep)                                                                                                        \
    X(av_log_set_level)                                                                                                \
    X(av_malloc)                                                                                                       \
    X(av_max_alloc)                                                                                                    \
    X(av_strdup)                                                                                                       \
    X(av_strerror)

// Each name is looked up through the handle of its own list's library, so the list it stands in
// matters: swr_convert moved to the avutil list would be reported as missing from libavutil and
// the whole load would fail. swr_free takes the address of the caller's pointer and nulls it.
#define KIT_FFMPEG_SWRESAMPLE_FUNCTIONS(X)                                                                             \
    X(swr_alloc_set_opts2)                                                                                             \
    X(swr_convert)                                                                                                     \
    X(swr_free)                                                                                                        \
    X(swr_get_out_samples)                                                                                             \
    X(swr_init)

// sws_getCachedContext may free the context it is given and return another, so its result has to
// replace the old pointer. sws_freeContext takes the pointer by value, unlike swr_free, and leaves
// the caller's copy dangling until the caller clears it.
#define KIT_FFMPEG_SWSCALE_FUNCTIONS(X)                                                                                \
    X(sws_getCachedContext)                                                                                            \
    X(sws_getContext)                                                                                                  \
    X(sws_freeContext)                                                                                                 \
    X(sws_scale)

// The av_packet functions belong here although they share the av_ prefix with the avutil list: the
// prefix does not tell which library has a function. Decoding pairs avcodec_send_packet with
// avcodec_receive_frame, encoding pairs avcodec_send_frame with avcodec_receive_packet. Both
// halves are required, so a library without one of the encoding functions makes the table
// unavailable for decoding too.
#define KIT_FFMPEG_AVCODEC_FUNCTIONS(X)                                                                                \
    X(av_packet_alloc)                                                                                                 \
    X(av_packet_free)                                                                                                  \
    X(av_packet_rescale_ts)                                                                                            \
    X(av_packet_unref)                                                                                                 \
    X(avcodec_alloc_context3)                                                                                          \
    X(avcodec_find_decoder)                                                                                            \
    X(avcodec_find_encoder)                                                                                            \
    X(avcodec_flush_buffers)                                                                                           \
    X(avcodec_free_context)                                                                                            \
    X(avcodec_get_name)                                                                                                \
    X(avcodec_open2)                                                                                                   \
    X(avcodec_parameters_from_context)                                                                                 \
    X(avcodec_parameters_to_context)                                                                                   \
    X(avcodec_receive_frame)                                                                                           \
    X(avcodec_receive_packet)                                                                                          \
    X(avcodec_send_frame)                                                                                              \
    X(avcodec_send_packet)

// Covers reading and writing containers. A context from avio_alloc_context is the caller's to
// release: avformat_close_input does not free a custom one, and avio_context_free does not free
// its buffer, which has to be released separately with av_free or av_freep. avio_closep is the
// counterpart of avio_open.
#define KIT_FFMPEG_AVFORMAT_FUNCTIONS(X)                                                                               \
    X(av_interleaved_write_frame)                                                                                      \
    X(av_read_frame)                                                                                                   \
    X(av_write_trailer)                                                                                                \
    X(avformat_alloc_context)                                                                                          \
    X(avformat_alloc_output_context2)                                                                                  \
    X(avformat_close_input)                                                                                            \
    X(avformat_find_stream_info)                                                                                       \
    X(avformat_free_context)                                                                                           \
    X(avformat_new_stream)                                                                                             \
    X(avformat_open_input)                                                                                             \
    X(avformat_seek_file)                                                                                              \
    X(avformat_write_header)                                                                                           \
    X(avio_alloc_context)                                                                                              \
    X(avio_closep)                                                                                                     \
    X(avio_context_free)                                                                                               \
    X(avio_feof)                                                                                                       \
    X(avio_open)

namespace kit
{
// One pointer per listed function, under the function's own name, so a call through a table
// pointer reads library->av_frame_alloc(). The members start as null, but a table obtained from
// GetFFmpegLibrary has all of them set; callers need to test only the table pointer, not single
// members. The struct holds plain pointers and owns nothing, so copying it is cheap and the loader
// can fill one and then assign it whole.
struct FFmpegLibrary
{
// For av_malloc this gives decltype(&::av_malloc) av_malloc = nullptr. The :: picks the global
// function rather than the member of the same name, and decltype does not evaluate its operand, so
// no reference to the function reaches the linker. A signature that changes in the headers changes
// the member's type with it.
#define KIT_FFMPEG_ENTRY(name) decltype(&::name) name = nullptr;
    // The loader has to resolve the same five lists. A list added only here would give members
    // that stay null although the load succeeds.
    KIT_FFMPEG_AVUTIL_FUNCTIONS(KIT_FFMPEG_ENTRY)
    KIT_FFMPEG_SWRESAMPLE_FUNCTIONS(KIT_FFMPEG_ENTRY)
    KIT_FFMPEG_SWSCALE_FUNCTIONS(KIT_FFMPEG_ENTRY)
    KIT_FFMPEG_AVCODEC_FUNCTIONS(KIT_FFMPEG_ENTRY)
    KIT_FFMPEG_AVFORMAT_FUNCTIONS(KIT_FFMPEG_ENTRY)
#undef KIT_FFMPEG_ENTRY
};

// The table, loaded on the first call; null when a library or function is
// missing, after one line on standard error that says why
// (GetFFmpegLibraryError gives the same text).
const FFmpegLibrary* GetFFmpegLibrary();
// Loads the libraries itself when nothing has done so yet, so it can be called first and may then
// take as long as the load. The text is empty after a successful load. The reference is to a
// string that is written only during that one load.
const std::string& GetFFmpegLibraryError();
} // namespace kit
