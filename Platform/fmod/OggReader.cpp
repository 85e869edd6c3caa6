// Ogg Vorbis through libvorbisfile, read from memory.
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstring>

#include "Platform/fmod/KitInternal.h"

namespace fmodkit
{
namespace
{
// A read cursor over the caller's encoded bytes. DecodeOgg keeps one on its stack and hands it to
// libvorbisfile, which passes it back to the three functions below as their source pointer. The
// bytes are borrowed and must outlive the decode. The cursor stays within 0 to size, which the
// subtraction in OggRead depends on.
struct OggMemory
{
    const uint8_t* data;
    size_t size;
    size_t at;
};

size_t OggRead(void* buffer, size_t size, size_t count, void* source)
{
    auto* memory = static_cast<OggMemory*>(source);
    if (size == 0)
        return 0;
    // Counts whole items, as fread does: 4096 one-byte items asked for with 100 bytes left gives
    // 100. At the end the answer is 0, which libvorbisfile takes as end of data.
    const size_t wanted = std::min(count, (memory->size - memory->at) / size);
    std::memcpy(buffer, memory->data + memory->at, wanted * size);
    memory->at += wanted * size;
    return wanted;
}

int OggSeek(void* source, ogg_int64_t offset, int whence)
{
    auto* memory = static_cast<OggMemory*>(source);
    ogg_int64_t base = 0;
    if (whence == SEEK_CUR)
        base = static_cast<ogg_int64_t>(memory->at);
    else if (whence == SEEK_END)
        base = static_cast<ogg_int64_t>(memory->size);
    const ogg_int64_t target = base + offset;
    // A target equal to size is allowed, so a seek to the very end works. A refused seek leaves
    // the cursor where it was.
    if (target < 0 || target > static_cast<ogg_int64_t>(memory->size))
        return -1;
    memory->at = static_cast<size_t>(target);
    return 0;
}

long OggTell(void* source)
{
    return static_cast<long>(static_cast<OggMemory*>(source)->at);
}
} // namespace

FMOD_RESULT DecodeOgg(const uint8_t* data, size_t size, DecodedPcm& out)
{
    OggMemory memory{data, size, 0};
    // There is no close callback, because the cursor lives on this stack frame and the bytes
    // belong to the caller.
    const ov_callbacks callbacks{&OggRead, &OggSeek, nullptr, &OggTell};
    OggVorbis_File file;
    if (ov_open_callbacks(&memory, &file, nullptr, 0, callbacks) != 0)
        return FMOD_ERR_FORMAT;
    const vorbis_info* info = ov_info(&file, -1);
    if (info == nullptr || info->channels < 1 || info->channels > 8 || info->rate < 1)
    {
        ov_clear(&file);
        return FMOD_ERR_FORMAT;
    }
    const int channels = info->channels;
    out.channels = channels;
    out.frequency = static_cast<int>(info->rate);
    out.bits = 16;
    out.format = FMOD_SOUND_FORMAT_PCM16;
    int section = 0;
    FMOD_RESULT result = FMOD_OK;
    for (;;)
    {
        float** pcm = nullptr;
        const long frames = ov_read_float(&file, &pcm, 4096, &section);
        if (frames == 0)
            break;
        if (frames < 0)
        {
            if (frames == OV_HOLE)
                continue; // a gap in the stream: keep decoding
            result = FMOD_ERR_FORMAT;
            break;
        }
        // Chained streams may change the channel count; keep the first layout.
        const vorbis_info* now = ov_info(&file, section);
        const int nowChannels = now != nullptr ? now->channels : channels;
        // Checked before the frames are appended, so the output never grows beyond
        // kMaxDecodedFloats.
        if (out.samples.size() + static_cast<size_t>(frames) * channels > kMaxDecodedFloats)
        {
            result = FMOD_ERR_FORMAT;
            break;
        }
        // libvorbisfile gives one array per channel, and this interleaves them. If a stereo stream
        // turns mono, the right channel gets 0; if it turns to six channels, the last four are
        // dropped.
        for (long f = 0; f < frames; ++f)
            for (int c = 0; c < channels; ++c)
                out.samples.push_back(c < nowChannels ? pcm[c][f] : 0.0f);
    }
    ov_clear(&file);
    if (result == FMOD_OK && out.samples.empty())
        result = FMOD_ERR_FORMAT;
    return result;
}
} // namespace fmodkit
