// RIFF WAVE: integer PCM of 8 to 32 bits and 32-bit float, plain or
// extensible headers. Every size is checked against the bytes that remain.
#include <cstring>

#include "Platform/fmod/KitInternal.h"

namespace fmodkit
{
namespace
{
// Assembles the value byte by byte, so it needs no alignment and gives the same result on a host
// of either byte order. Widening before the shift keeps the top byte out of a signed int's sign
// bit.
uint32_t WavReadU32(const uint8_t* p)
{
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

uint16_t WavReadU16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// Turns one little-endian sample into a float, with integers scaled to -1 up to just below 1. The
// caller guarantees bits / 8 readable bytes and one of the accepted widths.
float WavSample(const uint8_t* p, int bits, bool isFloat)
{
    if (isFloat)
    {
        const uint32_t raw = WavReadU32(p);
        float value = 0.0f;
        std::memcpy(&value, &raw, sizeof(value));
        return value;
    }
    switch (bits)
    {
    case 8:
        // 8-bit WAV samples are unsigned around 128: 0 gives -1, 128 gives 0 and 255 gives
        // 0.9921875.
        return (static_cast<int>(p[0]) - 128) / 128.0f;
    case 16:
        return static_cast<int16_t>(WavReadU16(p)) / 32768.0f;
    case 24:
    {
        // The three bytes go into the top of the word, and the shift back down copies the sign: FF
        // FF FF becomes 0xFFFFFF00, then -1.
        const int32_t value =
            static_cast<int32_t>((uint32_t{p[0]} << 8) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 24)) >> 8;
        return static_cast<float>(value / 8388608.0);
    }
    // Only 32-bit integers get here. Dividing as double rounds once, at the final cast.
    default:
        return static_cast<float>(static_cast<int32_t>(WavReadU32(p)) / 2147483648.0);
    }
}
} // namespace

// Walks the chunks until the first data chunk and decodes that one, using the format chunk seen
// before it. `out` is not touched on any path that returns FMOD_ERR_FORMAT.
FMOD_RESULT DecodeWav(const uint8_t* data, size_t size, DecodedPcm& out)
{
    if (data == nullptr || size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0)
        return FMOD_ERR_FORMAT;
    size_t at = 12;
    bool haveFormat = false;
    int channels = 0;
    int rate = 0;
    int bits = 0;
    bool isFloat = false;
    // A whole 8-byte chunk header must fit, which also keeps `remaining` from wrapping below zero.
    while (at + 8 <= size)
    {
        const uint8_t* chunk = data + at;
        const uint32_t chunkSize = WavReadU32(chunk + 4);
        const size_t body = at + 8;
        const size_t remaining = size - body;
        if (std::memcmp(chunk, "fmt ", 4) == 0)
        {
            if (chunkSize < 16 || chunkSize > remaining)
                return FMOD_ERR_FORMAT;
            const uint8_t* fmt = data + body;
            uint16_t tag = WavReadU16(fmt);
            channels = WavReadU16(fmt + 2);
            rate = static_cast<int>(WavReadU32(fmt + 4));
            bits = WavReadU16(fmt + 14);
            // An extensible header keeps the real tag in the first two bytes of its sub-format, at
            // offset 24.
            if (tag == 0xFFFE && chunkSize >= 40)
                tag = WavReadU16(fmt + 24);
            isFloat = tag == 3;
            // These limits keep the frame size between 1 and 32 bytes, so the division below never
            // meets zero. A rate too big for int turns negative and fails here as well.
            if ((tag != 1 && tag != 3) || channels < 1 || channels > 8 || rate < 1 || rate > 768000 ||
                (isFloat && bits != 32) || (!isFloat && bits != 8 && bits != 16 && bits != 24 && bits != 32))
                return FMOD_ERR_FORMAT;
            haveFormat = true;
        }
        else if (std::memcmp(chunk, "data", 4) == 0)
        {
            if (!haveFormat)
                return FMOD_ERR_FORMAT;
            // A truncated data chunk plays what is there.
            const size_t bytes = chunkSize < remaining ? chunkSize : remaining;
            const size_t frameBytes = static_cast<size_t>(channels) * static_cast<size_t>(bits / 8);
            // Only whole frames count: 10 bytes of 16-bit stereo give 2 frames and drop the last 2
            // bytes.
            const size_t frames = bytes / frameBytes;
            if (frames == 0 || frames * channels > kMaxDecodedFloats)
                return FMOD_ERR_FORMAT;
            out.samples.resize(frames * channels);
            const uint8_t* p = data + body;
            for (size_t i = 0; i < frames * channels; ++i, p += bits / 8)
                out.samples[i] = WavSample(p, bits, isFloat);
            out.channels = channels;
            out.frequency = rate;
            out.bits = bits;
            out.format = isFloat      ? FMOD_SOUND_FORMAT_PCMFLOAT
                         : bits == 8  ? FMOD_SOUND_FORMAT_PCM8
                         : bits == 16 ? FMOD_SOUND_FORMAT_PCM16
                         : bits == 24 ? FMOD_SOUND_FORMAT_PCM24
                                      : FMOD_SOUND_FORMAT_PCM32;
            return FMOD_OK;
        }
        if (chunkSize > remaining)
            return FMOD_ERR_FORMAT;
        // Chunks are padded to even length: a 5-byte body at 44 puts the next chunk at 50.
        at = body + chunkSize + (chunkSize & 1u);
    }
    return FMOD_ERR_FORMAT;
}
} // namespace fmodkit
