// Sounds: opened from a file (through the file callbacks of the sound's exinfo
// when given, else the system's when set), from memory or as an empty user
// buffer, decoded to float PCM at open, so an open reads the whole file. A
// non-blocking open runs on a thread of its own and always ends in READY or
// ERROR.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Platform/fmod/KitInternal.h"

namespace fmodkit
{
namespace
{
// The file callbacks one open reads through: the sound's own (given in its
// exinfo), else the system's, else none (the C library).
struct KitFileCallbacks
{
    FMOD_FILE_OPENCALLBACK open = nullptr;
    FMOD_FILE_CLOSECALLBACK close = nullptr;
    FMOD_FILE_READCALLBACK read = nullptr;
    FMOD_FILE_SEEKCALLBACK seek = nullptr;
    bool own = false; // the sound's own: the name is the callbacks' handle, not text

    // The seek callback is left out because it is optional: KitReadFileSpan skips the seek when it
    // is null.
    bool IsSet() const { return open != nullptr && read != nullptr && close != nullptr; }
};

KitFileCallbacks KitCallbacksFor(const SystemImpl& system, const FMOD_CREATESOUNDEXINFO* exinfo)
{
    KitFileCallbacks callbacks;
    // The sound's callbacks count only as a complete set of open, read and close. With one of them
    // null the whole set is passed over and the system's is used, so the two sets are never mixed.
    if (exinfo != nullptr && exinfo->useropen != nullptr && exinfo->userread != nullptr && exinfo->userclose != nullptr)
    {
        callbacks.open = reinterpret_cast<FMOD_FILE_OPENCALLBACK>(exinfo->useropen);
        callbacks.close = reinterpret_cast<FMOD_FILE_CLOSECALLBACK>(exinfo->userclose);
        callbacks.read = reinterpret_cast<FMOD_FILE_READCALLBACK>(exinfo->userread);
        callbacks.seek = reinterpret_cast<FMOD_FILE_SEEKCALLBACK>(exinfo->userseek);
        callbacks.own = true;
        return callbacks;
    }
    callbacks.open = system.fileOpen;
    callbacks.close = system.fileClose;
    callbacks.read = system.fileRead;
    callbacks.seek = system.fileSeek;
    return callbacks;
}

// Reads the span [offset, offset + length) of a file (length 0: to its end).
// A callback's answer other than FMOD_OK (FMOD_ERR_NOTREADY while the bytes
// have not arrived yet) ends the open with that answer.
FMOD_RESULT KitReadFileSpan(const KitFileCallbacks& callbacks, const char* name, uint32_t offset, uint32_t length,
                            std::vector<uint8_t>& out)
{
    if (callbacks.IsSet())
    {
        // The handle and userdata come from the open callback and go back unchanged to seek, read
        // and close. Once the open succeeded, each path out of this block closes the handle
        // exactly once; a failed open is not closed.
        unsigned int size = 0;
        void* handle = nullptr;
        void* userdata = nullptr;
        FMOD_RESULT result = callbacks.open(name, 0, &size, &handle, &userdata);
        if (result != FMOD_OK)
            return result;
        if (offset > size)
        {
            callbacks.close(handle, userdata);
            return FMOD_ERR_FILE_EOF;
        }
        // With a size of 1000 and an offset of 200, length 0 gives 800 and length 900 is cut to
        // 800. The check above keeps size - offset from wrapping below zero.
        const uint32_t wanted = length != 0 ? std::min(length, size - offset) : size - offset;
        // The size a callback claims is outside input: bounded before the
        // buffer is made.
        if (wanted > kMaxFileBytes)
        {
            callbacks.close(handle, userdata);
            return FMOD_ERR_FILE_BAD;
        }
        if (callbacks.seek != nullptr)
            result = callbacks.seek(handle, offset, userdata);
        if (result == FMOD_OK)
        {
            out.resize(wanted);
            unsigned int read = 0;
            // An empty span skips the read and succeeds with no bytes, which KitDecode then
            // answers with FMOD_ERR_FORMAT. A read that reports OK but delivers fewer bytes than
            // asked for counts as an unexpected end of file.
            result = wanted > 0 ? callbacks.read(handle, out.data(), wanted, &read, userdata) : FMOD_OK;
            if (result == FMOD_OK && read != wanted)
                result = FMOD_ERR_FILE_EOF;
        }
        callbacks.close(handle, userdata);
        return result;
    }
    FILE* file = std::fopen(name, "rb");
    if (file == nullptr)
        return FMOD_ERR_FILE_NOTFOUND;
    // The C library gives no size on opening, so it is found by seeking to the end. A negative
    // ftell is a failure and is tested before the value is converted to unsigned.
    std::fseek(file, 0, SEEK_END);
    const long end = std::ftell(file);
    if (end < 0 || static_cast<unsigned long>(end) < offset)
    {
        std::fclose(file);
        return FMOD_ERR_FILE_EOF;
    }
    const uint32_t available = static_cast<uint32_t>(end) - offset;
    const uint32_t wanted = length != 0 ? std::min(length, available) : available;
    out.resize(wanted);
    std::fseek(file, static_cast<long>(offset), SEEK_SET);
    const size_t read = wanted > 0 ? std::fread(out.data(), 1, wanted, file) : 0;
    std::fclose(file);
    return read == wanted ? FMOD_OK : FMOD_ERR_FILE_BAD;
}

// Picks the decoder by the leading bytes, not by a file name, and fills the sound only after
// decoding and allocation have succeeded. The type is the exception: it is set as soon as a
// decoder has run, even if that decoder failed.
FMOD_RESULT KitDecode(const std::vector<uint8_t>& bytes, FMOD_SOUND_TYPE suggested, SoundImpl& sound)
{
    DecodedPcm pcm;
    FMOD_RESULT result = FMOD_ERR_FORMAT;
    // A RIFF file carries its form name at bytes 8 to 11, so at least 12 bytes are needed before
    // both comparisons may read.
    const bool isWav = bytes.size() >= 12 && std::memcmp(bytes.data(), "RIFF", 4) == 0 &&
                       std::memcmp(bytes.data() + 8, "WAVE", 4) == 0;
    const bool isOgg = bytes.size() >= 4 && std::memcmp(bytes.data(), "OggS", 4) == 0;
    // A suggested type that disagrees with the bytes selects no decoder. Ogg data opened with a
    // WAV suggestion, for example, keeps the initial FMOD_ERR_FORMAT.
    if (isWav && (suggested == FMOD_SOUND_TYPE_UNKNOWN || suggested == FMOD_SOUND_TYPE_WAV))
    {
        result = DecodeWav(bytes.data(), bytes.size(), pcm);
        sound.type = FMOD_SOUND_TYPE_WAV;
    }
    else if (isOgg && (suggested == FMOD_SOUND_TYPE_UNKNOWN || suggested == FMOD_SOUND_TYPE_OGGVORBIS))
    {
        result = DecodeOgg(bytes.data(), bytes.size(), pcm);
        sound.type = FMOD_SOUND_TYPE_OGGVORBIS;
    }
    if (result != FMOD_OK)
        return result;
    // Samples are interleaved, so 88200 stereo samples make 44100 frames. The limit below keeps
    // the count within the 32-bit frame field and refuses a sound with no frames, for which frames
    // - 1 would wrap.
    const size_t frames = pcm.channels > 0 ? pcm.samples.size() / static_cast<size_t>(pcm.channels) : 0;
    if (frames == 0 || frames > 0xFFFFFFFEu)
        return FMOD_ERR_FORMAT;
    sound.pcm = AllocatePcm(pcm.samples.size(), sound.pcmType);
    if (sound.pcm == nullptr)
        return FMOD_ERR_MEMORY;
    std::copy(pcm.samples.begin(), pcm.samples.end(), sound.pcm);
    sound.frames = static_cast<uint32_t>(frames);
    sound.channels = pcm.channels;
    sound.frequency = pcm.frequency;
    sound.bits = pcm.bits;
    sound.format = pcm.format;
    // The size of the encoded bytes handed to the decoder, not of the PCM. getLength reports it
    // for FMOD_TIMEUNIT_RAWBYTES.
    sound.rawBytes = static_cast<uint32_t>(bytes.size());
    sound.loopStart = 0;
    // The loop end is inclusive: a sound of 44100 frames loops over 0 to 44099 by default.
    sound.loopEnd = sound.frames - 1;
    return FMOD_OK;
}

// Everything an open needs once createSound has returned. The text name and the memory bytes are
// owned copies, so the request can be moved into the opener thread. handleName is a borrowed
// pointer that is passed on as it is, so whatever it stands for must last until the open ends.
struct KitOpenRequest
{
    std::string name;
    // The sound's own callbacks take the name as their handle, as it is.
    const char* handleName = nullptr;
    KitFileCallbacks callbacks;
    std::vector<uint8_t> memory;
    bool fromMemory = false;
    uint32_t offset = 0;
    uint32_t length = 0;
    FMOD_SOUND_TYPE suggested = FMOD_SOUND_TYPE_UNKNOWN;
};

// Shared by the blocking and the non-blocking path. It touches the request and the sound but not
// the system's lists, so it runs without the system lock.
FMOD_RESULT KitOpen(KitOpenRequest& request, SoundImpl& sound)
{
    if (request.fromMemory)
        return KitDecode(request.memory, request.suggested, sound);
    std::vector<uint8_t> bytes;
    const char* name = request.callbacks.own ? request.handleName : request.name.c_str();
    const FMOD_RESULT result = KitReadFileSpan(request.callbacks, name, request.offset, request.length, bytes);
    if (result != FMOD_OK)
        return result;
    return KitDecode(bytes, request.suggested, sound);
}
} // namespace
} // namespace fmodkit

namespace FMOD
{
// Builds the sound, fills it here or on an opener thread, and adds it to the system's list as the
// last step. Until then this function owns the object, so each early failure deletes it. With
// FMOD_NONBLOCKING the answer is FMOD_OK even if the open fails later; that failure shows only in
// the open state.
FMOD_RESULT System::createSound(const char* name_or_data, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* exinfo, Sound** sound)
{
    using namespace fmodkit;
    if (sound == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *sound = nullptr;
    auto* self = static_cast<SystemImpl*>(this);
    auto* impl = new SoundImpl();
    impl->system = self;
    impl->mode = mode;
    // The stream flag changes only the memory type given to the allocator. Streams are decoded in
    // full like other sounds. The type is kept because FreePcm must be given the same one.
    impl->pcmType = (mode & FMOD_CREATESTREAM) != 0 ? FMOD_MEMORY_STREAM_DECODE : FMOD_MEMORY_SAMPLEDATA;
    if (exinfo != nullptr)
        impl->userData = exinfo->userdata;
    if ((mode & FMOD_OPENUSER) != 0)
    {
        if (exinfo == nullptr || exinfo->numchannels < 1 || exinfo->numchannels > 8 || exinfo->defaultfrequency <= 0)
        {
            delete impl;
            return FMOD_ERR_INVALID_PARAM;
        }
        // The length of a user buffer is counted in 16-bit samples. With two channels a frame is 4
        // bytes, so 88200 bytes give 22050 frames. A length shorter than one frame still gives one
        // frame, which keeps frames - 1 valid below.
        const uint32_t bytesPerFrame = static_cast<uint32_t>(exinfo->numchannels) * 2u;
        const size_t frames = std::max<uint32_t>(exinfo->length / bytesPerFrame, 1);
        if (frames * exinfo->numchannels > kMaxDecodedFloats)
        {
            delete impl;
            return FMOD_ERR_MEMORY;
        }
        impl->pcm = AllocatePcm(frames * exinfo->numchannels, impl->pcmType);
        std::fill(impl->pcm, impl->pcm + frames * exinfo->numchannels, 0.0f);
        impl->frames = static_cast<uint32_t>(frames);
        impl->channels = exinfo->numchannels;
        impl->frequency = exinfo->defaultfrequency;
        impl->type = FMOD_SOUND_TYPE_USER;
        impl->loopEnd = impl->frames - 1;
    }
    else
    {
        if (name_or_data == nullptr)
        {
            delete impl;
            return FMOD_ERR_INVALID_PARAM;
        }
        KitOpenRequest request;
        // Without an exinfo the decoder is chosen by the bytes alone and the whole file is read,
        // since a length of 0 means up to the end.
        request.suggested = exinfo != nullptr ? exinfo->suggestedsoundtype : FMOD_SOUND_TYPE_UNKNOWN;
        request.offset = exinfo != nullptr ? exinfo->fileoffset : 0;
        request.length = exinfo != nullptr ? exinfo->length : 0;
        if ((mode & (FMOD_OPENMEMORY | FMOD_OPENMEMORY_POINT)) != 0)
        {
            // A memory block carries no size of its own, so the length is required here, unlike
            // for a file.
            if (exinfo == nullptr || exinfo->length == 0)
            {
                delete impl;
                return FMOD_ERR_INVALID_PARAM;
            }
            // Copied, so the caller may free its bytes while a non-blocking open runs.
            request.fromMemory = true;
            // The length counts from the offset, so the caller must provide offset + length
            // readable bytes.
            const auto* bytes = reinterpret_cast<const uint8_t*>(name_or_data) + request.offset;
            request.memory.assign(bytes, bytes + request.length);
        }
        else
        {
            request.callbacks = KitCallbacksFor(*self, exinfo);
            if (request.callbacks.own)
                request.handleName = name_or_data;
            else
                request.name = name_or_data;
        }
        if ((mode & FMOD_NONBLOCKING) != 0)
        {
            // Set before the thread starts. Set afterwards, it could overwrite the READY or ERROR
            // that a quick open had already stored, and the sound would appear to load for ever.
            impl->openState = FMOD_OPENSTATE_LOADING;
            impl->opener = std::thread(
                [impl, request = std::move(request)]() mutable
                {
                    WaitWhileOpensHeld();
                    const FMOD_RESULT result = KitOpen(request, *impl);
                    // Stored last, after KitOpen has filled the sound, because release, playSound
                    // and getLength take any state other than LOADING to mean that the opener has
                    // finished writing.
                    impl->openState = result == FMOD_OK ? FMOD_OPENSTATE_READY : FMOD_OPENSTATE_ERROR;
                });
        }
        else
        {
            const FMOD_RESULT result = KitOpen(request, *impl);
            if (result != FMOD_OK)
            {
                // The sound is not in the system's list yet and has no opener thread, so it can be
                // dropped directly without the lock or a join.
                FreePcm(impl->pcm, impl->pcmType);
                delete impl;
                return result;
            }
        }
    }
    std::lock_guard<std::recursive_mutex> guard(self->lock);
    self->sounds.push_back(impl);
    *sound = impl;
    return FMOD_OK;
}

FMOD_RESULT System::createStream(const char* name_or_data, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* exinfo,
                                 Sound** sound)
{
    return createSound(name_or_data, mode | FMOD_CREATESTREAM, exinfo, sound);
}

// Refuses while the opener is still writing to the sound. Otherwise it waits for the thread, stops
// the voices that play the sound, leaves the system's list and frees the samples, in that order.
// The pointer is invalid after FMOD_OK but still valid after FMOD_ERR_NOTREADY.
FMOD_RESULT Sound::release()
{
    auto* self = static_cast<fmodkit::SoundImpl*>(this);
    if (self->openState.load() == FMOD_OPENSTATE_LOADING)
        return FMOD_ERR_NOTREADY;
    // The opener stores its final state just before it ends, so it may still be running for a
    // moment. Destroying a std::thread that is still joinable would end the process.
    if (self->opener.joinable())
        self->opener.join();
    fmodkit::SystemImpl* system = self->system;
    {
        // The mixer reads the samples under this lock. Stopping the voices here means no later
        // block can reach the PCM freed below. Each stopped voice gets its END callback on this
        // thread.
        std::lock_guard<std::recursive_mutex> guard(system->lock);
        for (fmodkit::Voice& voice : system->voices)
            if (voice.generation != 0 && voice.sound == self)
                system->StopVoice(voice, true);
        system->sounds.erase(std::remove(system->sounds.begin(), system->sounds.end(), self), system->sounds.end());
    }
    fmodkit::FreePcm(self->pcm, self->pcmType);
    delete self;
    return FMOD_OK;
}

FMOD_RESULT Sound::getSystemObject(System** system)
{
    if (system == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *system = static_cast<fmodkit::SoundImpl*>(this)->system;
    return FMOD_OK;
}

FMOD_RESULT Sound::getDefaults(float* frequency, float* volume, float* pan, int* priority)
{
    auto* self = static_cast<fmodkit::SoundImpl*>(this);
    // The frequency comes from the decoded data; volume, centre pan and middle priority are
    // constants. A null pointer skips that value.
    if (frequency != nullptr)
        *frequency = static_cast<float>(self->frequency);
    if (volume != nullptr)
        *volume = 1.0f;
    if (pan != nullptr)
        *pan = 0.0f;
    if (priority != nullptr)
        *priority = 128;
    return FMOD_OK;
}

FMOD_RESULT Sound::getSubSound(int /*index*/, Sound** subsound)
{
    if (subsound != nullptr)
        *subsound = nullptr;
    return FMOD_ERR_INVALID_PARAM;
}

FMOD_RESULT Sound::getNumSubSounds(int* numsubsounds)
{
    if (numsubsounds == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *numsubsounds = 0;
    return FMOD_OK;
}

FMOD_RESULT Sound::getLength(unsigned int* length, FMOD_TIMEUNIT lengthtype)
{
    auto* self = static_cast<fmodkit::SoundImpl*>(this);
    if (length == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    if (self->openState.load() == FMOD_OPENSTATE_LOADING)
        return FMOD_ERR_NOTREADY;
    switch (lengthtype)
    {
    case FMOD_TIMEUNIT_MS:
        *length = self->frequency > 0 ? static_cast<unsigned int>(uint64_t{self->frames} * 1000 / self->frequency) : 0;
        return FMOD_OK;
    case FMOD_TIMEUNIT_PCM:
        *length = self->frames;
        return FMOD_OK;
    case FMOD_TIMEUNIT_PCMBYTES:
        *length = static_cast<unsigned int>(uint64_t{self->frames} * self->channels * (self->bits / 8));
        return FMOD_OK;
    case FMOD_TIMEUNIT_RAWBYTES:
        *length = self->rawBytes;
        return FMOD_OK;
    default:
        return FMOD_ERR_INVALID_PARAM;
    }
}

FMOD_RESULT Sound::getFormat(FMOD_SOUND_TYPE* type, FMOD_SOUND_FORMAT* format, int* channels, int* bits)
{
    auto* self = static_cast<fmodkit::SoundImpl*>(this);
    if (type != nullptr)
        *type = self->type;
    if (format != nullptr)
        *format = self->format;
    if (channels != nullptr)
        *channels = self->channels;
    if (bits != nullptr)
        *bits = self->bits;
    return FMOD_OK;
}

FMOD_RESULT Sound::getOpenState(FMOD_OPENSTATE* openstate, unsigned int* percentbuffered, bool* starving,
                                bool* diskbusy)
{
    auto* self = static_cast<fmodkit::SoundImpl*>(this);
    // Read once, so that the state and the percentage in one answer agree even if the opener
    // finishes in between. There is no partial progress: the percentage is 100 when READY and 0
    // otherwise.
    const auto state = static_cast<FMOD_OPENSTATE>(self->openState.load());
    if (openstate != nullptr)
        *openstate = state;
    if (percentbuffered != nullptr)
        *percentbuffered = state == FMOD_OPENSTATE_READY ? 100 : 0;
    if (starving != nullptr)
        *starving = false;
    if (diskbusy != nullptr)
        *diskbusy = false;
    return FMOD_OK;
}

FMOD_RESULT Sound::getMode(FMOD_MODE* mode)
{
    if (mode == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *mode = static_cast<fmodkit::SoundImpl*>(this)->mode;
    return FMOD_OK;
}

FMOD_RESULT Sound::setMode(FMOD_MODE mode)
{
    // Affects voices started later. KitStartVoice copies the mode into the voice, and the mixer
    // reads that copy.
    static_cast<fmodkit::SoundImpl*>(this)->mode = mode;
    return FMOD_OK;
}

namespace
{
// Turns a loop position into whole frames, rounding down. At 44100 Hz, 500 ms become 22050 frames;
// 400 bytes of 16-bit stereo become frame 100. A unit not listed gives false and leaves the result
// untouched.
bool KitToFrames(const fmodkit::SoundImpl& sound, unsigned int value, FMOD_TIMEUNIT unit, uint32_t* frames)
{
    switch (unit)
    {
    case FMOD_TIMEUNIT_PCM:
        *frames = value;
        return true;
    case FMOD_TIMEUNIT_MS:
        *frames = static_cast<uint32_t>(uint64_t{value} * static_cast<uint64_t>(sound.frequency) / 1000);
        return true;
    case FMOD_TIMEUNIT_PCMBYTES:
        *frames = sound.channels > 0 ? value / static_cast<uint32_t>(sound.channels * (sound.bits / 8)) : 0;
        return true;
    default:
        return false;
    }
}
} // namespace

FMOD_RESULT Sound::setLoopPoints(unsigned int loopstart, FMOD_TIMEUNIT loopstarttype, unsigned int loopend,
                                 FMOD_TIMEUNIT loopendtype)
{
    auto* self = static_cast<fmodkit::SoundImpl*>(this);
    uint32_t start = 0;
    uint32_t end = 0;
    if (!KitToFrames(*self, loopstart, loopstarttype, &start) || !KitToFrames(*self, loopend, loopendtype, &end))
        return FMOD_ERR_INVALID_PARAM;
    if (self->frames == 0 || start >= self->frames)
        return FMOD_ERR_INVALID_PARAM;
    // The end is inclusive and is pulled back to the last frame, while a start beyond the sound is
    // refused. In a sound of 48000 frames an end of 50000 becomes 47999.
    end = std::min(end, self->frames - 1);
    if (start > end)
        return FMOD_ERR_INVALID_PARAM;
    // Both points change under the lock, so a block being mixed never sees the new start with the
    // old end.
    std::lock_guard<std::recursive_mutex> guard(self->system->lock);
    self->loopStart = start;
    self->loopEnd = end;
    return FMOD_OK;
}

FMOD_RESULT Sound::getLoopPoints(unsigned int* loopstart, FMOD_TIMEUNIT /*loopstarttype*/, unsigned int* loopend,
                                 FMOD_TIMEUNIT /*loopendtype*/)
{
    auto* self = static_cast<fmodkit::SoundImpl*>(this);
    if (loopstart != nullptr)
        *loopstart = self->loopStart;
    if (loopend != nullptr)
        *loopend = self->loopEnd;
    return FMOD_OK;
}

FMOD_RESULT Sound::setUserData(void* userdata)
{
    static_cast<fmodkit::SoundImpl*>(this)->userData = userdata;
    return FMOD_OK;
}

FMOD_RESULT Sound::getUserData(void** userdata)
{
    if (userdata == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *userdata = static_cast<fmodkit::SoundImpl*>(this)->userData;
    return FMOD_OK;
}
} // namespace FMOD
