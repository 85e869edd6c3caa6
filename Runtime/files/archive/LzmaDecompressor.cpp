#include "Runtime/files/archive/LzmaDecompressor.h"

#include <lzma.h>

#include "Runtime/memory/MemoryManager.h"

namespace
{
void* LzmaAllocate(void* /*opaque*/, size_t count, size_t size)
{
    if (size != 0 && count > SIZE_MAX / size)
        return nullptr;
    return AllocateLabeled(count * size, 16, kMemFile, kAllocateOptionNone, __FILE__, __LINE__);
}

void LzmaFree(void* /*opaque*/, void* pointer)
{
    if (pointer != nullptr)
        FreeLabeled(pointer, kMemFile);
}

const lzma_allocator s_LzmaAllocator = {&LzmaAllocate, &LzmaFree, nullptr};

constexpr uint64_t kUnknownSize = UINT64_MAX;

struct LzmaStreamState
{
    lzma_stream stream;
    bool started;              // the properties were read and the decoder set up
    uint64_t outputSize;       // the whole stream's output when the caller told it
    uint64_t dictionaryLimit;  // the most dictionary the caller allows
    uint64_t dictionaryUsed;   // the dictionary the decoder was given
    uint64_t dictionaryWanted; // what the properties and the output size ask for
    uint64_t produced;         // output so far
    bool failed;               // the last call failed
};

void ResetStreamFields(LzmaStreamState& state);

void ResetStream(LzmaStreamState& state)
{
    lzma_end(&state.stream); // frees the tables when a decoder was set up
    ResetStreamFields(state);
}

void ResetStreamFields(LzmaStreamState& state)
{
    state.stream = LZMA_STREAM_INIT;
    state.stream.allocator = &s_LzmaAllocator;
    state.started = false;
    state.outputSize = kUnknownSize;
    state.dictionaryLimit = kUnknownSize;
    state.dictionaryUsed = 0;
    state.dictionaryWanted = 0;
    state.produced = 0;
    state.failed = false;
}

// Sets up a raw LZMA1 decoder from the property bytes, its dictionary limited to
// maxDictionary bytes (never below the decoder's own minimum of 4 KB). With a
// known output size the decoder stops there and checks that the stream ends
// cleanly (an end marker may follow); otherwise it runs until the output is
// full or an end marker.
bool SetUpDecoder(lzma_stream& stream, const uint8_t* properties, uint64_t maxDictionary,
                  uint64_t outputSize = kUnknownSize, uint64_t* wanted = nullptr, uint64_t* used = nullptr)
{
    lzma_filter filters[2];
    filters[0].id = LZMA_FILTER_LZMA1;
    filters[0].options = nullptr;
    filters[1].id = LZMA_VLI_UNKNOWN;
    filters[1].options = nullptr;
    if (lzma_properties_decode(&filters[0], &s_LzmaAllocator, properties, LzmaDecompressor::kPropertiesSize) != LZMA_OK)
        return false;
    lzma_options_lzma* options = static_cast<lzma_options_lzma*>(filters[0].options);
    const uint64_t limit = maxDictionary < LZMA_DICT_SIZE_MIN ? LZMA_DICT_SIZE_MIN : maxDictionary;
    if (wanted != nullptr)
        *wanted = outputSize < options->dict_size ? outputSize : options->dict_size;
    if (options->dict_size > limit)
        options->dict_size = static_cast<uint32_t>(limit);
    if (used != nullptr)
        *used = options->dict_size;
    if (outputSize != kUnknownSize)
    {
        filters[0].id = LZMA_FILTER_LZMA1EXT;
        options->ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
        options->ext_size_low = static_cast<uint32_t>(outputSize);
        options->ext_size_high = static_cast<uint32_t>(outputSize >> 32);
    }
    const bool ok = lzma_raw_decoder(&stream, filters) == LZMA_OK;
    s_LzmaAllocator.free(nullptr, options);
    return ok;
}

enum DecodeStatus
{
    kDecodeError,
    kDecodeOutputFull,
    kDecodeEndMark,
    kDecodeNeedsInput,
};

// Runs the decoder until the output is full, the end marker is read or no more
// progress is possible with the input given.
DecodeStatus DecodeAvailable(lzma_stream& stream, lzma_action action = LZMA_RUN)
{
    for (;;)
    {
        if (stream.avail_out == 0)
            return kDecodeOutputFull;
        const size_t inBefore = stream.avail_in;
        const size_t outBefore = stream.avail_out;
        const lzma_ret result = lzma_code(&stream, action);
        if (result == LZMA_STREAM_END)
            return kDecodeEndMark;
        if (result == LZMA_BUF_ERROR)
            return kDecodeNeedsInput; // no progress possible
        if (result != LZMA_OK)
            return kDecodeError;
        if (stream.avail_in == inBefore && stream.avail_out == outBefore)
            return kDecodeNeedsInput;
    }
}
} // namespace

bool LzmaDecompressor::Decompress(const void* source, uint64_t& sourceSize, void* destination,
                                  uint64_t& destinationSize)
{
    if (source == nullptr || sourceSize < kPropertiesSize)
        return false;
    const uint8_t* bytes = static_cast<const uint8_t*>(source);
    lzma_stream stream = LZMA_STREAM_INIT;
    stream.allocator = &s_LzmaAllocator;
    // The whole output is in memory, so no dictionary larger than it is needed.
    if (!SetUpDecoder(stream, bytes, destinationSize))
    {
        lzma_end(&stream);
        return false;
    }
    stream.next_in = bytes + kPropertiesSize;
    stream.avail_in = static_cast<size_t>(sourceSize - kPropertiesSize);
    stream.next_out = static_cast<uint8_t*>(destination);
    stream.avail_out = static_cast<size_t>(destinationSize);
    const DecodeStatus status = DecodeAvailable(stream);
    const uint64_t consumed = stream.total_in;
    const uint64_t produced = stream.total_out;
    lzma_end(&stream);
    // Output may end anywhere, but input that runs out before the output is full
    // and without an end marker is a truncated stream.
    if (status == kDecodeError || status == kDecodeNeedsInput)
        return false;
    sourceSize = consumed + kPropertiesSize;
    destinationSize = produced;
    return true;
}

bool LzmaDecompressor::CreateStreamContext(void*& context)
{
    LzmaStreamState* state = static_cast<LzmaStreamState*>(context);
    if (state == nullptr)
    {
        state = static_cast<LzmaStreamState*>(
            AllocateLabeled(sizeof(LzmaStreamState), 16, kMemFile, kAllocateOptionNone, __FILE__, __LINE__));
        if (state == nullptr)
            return false;
        state->stream = LZMA_STREAM_INIT;
        ResetStreamFields(*state);
        context = state;
    }
    ResetStream(*state);
    return true;
}

void LzmaDecompressor::ReleaseStreamContext(void* context)
{
    if (context == nullptr)
        return;
    LzmaStreamState* state = static_cast<LzmaStreamState*>(context);
    ResetStream(*state);
    FreeLabeled(state, kMemFile);
}

void LzmaDecompressor::SetStreamOutputSize(void* context, uint64_t size)
{
    LzmaStreamState* state = static_cast<LzmaStreamState*>(context);
    if (state != nullptr && !state->started)
        state->outputSize = size;
}

void LzmaDecompressor::SetStreamDictionaryLimit(void* context, uint64_t bytes)
{
    LzmaStreamState* state = static_cast<LzmaStreamState*>(context);
    if (state != nullptr && !state->started)
        state->dictionaryLimit = bytes;
}

bool LzmaDecompressor::StreamNeedsLargerDictionary(const void* context) const
{
    // A match can only reach past the dictionary when more output than the
    // dictionary holds exists; an error before that is damaged data.
    const LzmaStreamState* state = static_cast<const LzmaStreamState*>(context);
    return state != nullptr && state->started && state->failed && state->dictionaryUsed < state->dictionaryWanted &&
           state->produced >= state->dictionaryUsed;
}

uint64_t LzmaDecompressor::GetStreamMemoryUsage(const void* context)
{
    const LzmaStreamState* state = static_cast<const LzmaStreamState*>(context);
    return state != nullptr && state->started ? lzma_memusage(&state->stream) : 0;
}

uint64_t LzmaDecompressor::GetMaxDecodedSize(uint64_t compressedSize) const
{
    // The range coder's probabilities stop adapting at 2017/2048, so every
    // decoded bit costs at least 0.022 input bits, and the cheapest match (at
    // least 13 such bits) gives 273 bytes: under 8,000 output bytes per input
    // byte. Twice that, and a few bytes for the coder's start, stays a bound.
    constexpr uint64_t kMaxRatio = 16384;
    constexpr uint64_t kSlack = 8;
    if (compressedSize > UINT64_MAX / kMaxRatio - kSlack)
        return UINT64_MAX;
    return (compressedSize + kSlack) * kMaxRatio;
}

bool LzmaDecompressor::DecompressStream(void* context, const void* source, uint64_t& sourceSize, void* destination,
                                        uint64_t& destinationSize, bool final)
{
    if (context == nullptr)
        return false;
    LzmaStreamState& state = *static_cast<LzmaStreamState*>(context);
    const uint8_t* input = static_cast<const uint8_t*>(source);
    uint64_t inputLeft = sourceSize;
    uint64_t consumed = 0;
    if (!state.started)
    {
        if (input == nullptr || inputLeft < kPropertiesSize)
            return false;
        // No dictionary beyond the stream's own output is ever read from, nor
        // beyond what the caller allows for now.
        uint64_t dictionary = state.outputSize < kMaxStreamDictionarySize ? state.outputSize : kMaxStreamDictionarySize;
        if (state.dictionaryLimit < dictionary)
            dictionary = state.dictionaryLimit;
        if (!SetUpDecoder(state.stream, input, dictionary, state.outputSize, &state.dictionaryWanted,
                          &state.dictionaryUsed))
        {
            ResetStream(state);
            return false;
        }
        state.started = true;
        input += kPropertiesSize;
        inputLeft -= kPropertiesSize;
        consumed = kPropertiesSize;
    }
    state.stream.next_in = input;
    state.stream.avail_in = static_cast<size_t>(inputLeft);
    state.stream.next_out = static_cast<uint8_t*>(destination);
    state.stream.avail_out = static_cast<size_t>(destinationSize);
    DecodeStatus status = DecodeAvailable(state.stream, final ? LZMA_FINISH : LZMA_RUN);
    // The last call of a stream whose size is known must end it: the decoder
    // checks, after the last byte, for an end marker or a cleanly finished
    // coder. Data that goes on, or stops short of that check, is damaged.
    if (final && state.outputSize != kUnknownSize && status == kDecodeOutputFull)
        status = lzma_code(&state.stream, LZMA_FINISH) == LZMA_STREAM_END ? kDecodeEndMark : kDecodeError;
    if (status == kDecodeError)
    {
        state.produced += destinationSize - state.stream.avail_out;
        state.failed = true;
        return false;
    }
    consumed += inputLeft - state.stream.avail_in;
    destinationSize -= state.stream.avail_out;
    state.produced += destinationSize;
    sourceSize = consumed;
    state.stream.next_in = nullptr;
    state.stream.avail_in = 0;
    state.stream.next_out = nullptr;
    state.stream.avail_out = 0;
    return true;
}
