// The media layer's movie decoder on bytes in memory (a movie served through
// a custom URL scheme): the input is opened, and when it opens as a movie a
// few of its pictures and sound blocks are decoded and converted.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Platform/kit/Media.h"
#include "Platform/kit/MovieDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    auto bytes = std::make_shared<const std::vector<uint8_t>>(data, data + size);
    std::string error;
    std::unique_ptr<kit::media::MovieDecoder> decoder = kit::media::MovieDecoder::OpenMemory(bytes, "fuzz.mov", &error);
    if (decoder == nullptr)
        return 0;
    // Few enough that the largest pictures the limits allow stay within the
    // run's time; enough to reach the decoders' later frames.
    constexpr int kPictures = 6;
    constexpr int kSoundBlocks = 24;
    kit::media::DecodedPicture picture;
    for (int i = 0; i < kPictures && decoder->ReadPicture(picture, &error); ++i)
        if (picture.bgra.size() != size_t(picture.width) * picture.height * 4)
            __builtin_trap();
    std::unique_ptr<kit::media::MovieDecoder> sound = kit::media::MovieDecoder::OpenMemory(bytes, "fuzz.mov", &error);
    kit::media::DecodedSound block;
    for (int i = 0; sound != nullptr && i < kSoundBlocks && sound->ReadSound(block, &error); ++i)
        for (const std::vector<float>& channel : block.channels)
            if (channel.size() != block.channels.front().size())
                __builtin_trap();
    return 0;
}
