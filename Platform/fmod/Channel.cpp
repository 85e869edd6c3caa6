// Channel handles: every call decodes the handle, locks its system and answers
// FMOD_ERR_INVALID_HANDLE for a voice that has ended.
#include <cmath>

#include "Platform/fmod/KitInternal.h"

namespace
{
// Runs fn(system, voice) under the system's lock when the handle is live.
template <typename TFunction>
FMOD_RESULT KitWithVoice(const FMOD::Channel* handle, TFunction fn)
{
    // Decoding comes before locking because the lock lives in the system the handle leads to. The
    // handle is only passed on as a value here, which is why the methods below can hand over their
    // own this pointer.
    fmodkit::SystemImpl* system = fmodkit::SystemOfHandle(handle);
    if (system == nullptr)
        return FMOD_ERR_INVALID_HANDLE;
    // The voice reference given to fn is meant for the time this lock is held, so fn must not keep
    // it. The mutex is recursive: a thread that already holds it can call another Channel method
    // without blocking itself.
    std::lock_guard<std::recursive_mutex> guard(system->lock);
    fmodkit::Voice* voice = system->FindVoice(handle);
    if (voice == nullptr)
        return FMOD_ERR_INVALID_HANDLE;
    return fn(*system, *voice);
}

template <typename T>
FMOD_RESULT KitSetField(const FMOD::Channel* handle, T fmodkit::Voice::*field, T value)
{
    // T is deduced from the field and from the value, and the two must agree exactly, so a setter
    // has to pass the very type the Voice field has. Range checks belong in the caller, before
    // this point.
    return KitWithVoice(handle,
                        [&](fmodkit::SystemImpl&, fmodkit::Voice& voice)
                        {
                            voice.*field = value;
                            return FMOD_OK;
                        });
}

template <typename T>
FMOD_RESULT KitGetField(const FMOD::Channel* handle, T fmodkit::Voice::*field, T* out)
{
    // Tested before the handle, so a null pointer answers FMOD_ERR_INVALID_PARAM even on a dead
    // channel. When the handle is dead the caller's variable is left as it was.
    if (out == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    return KitWithVoice(handle,
                        [&](fmodkit::SystemImpl&, fmodkit::Voice& voice)
                        {
                            *out = voice.*field;
                            return FMOD_OK;
                        });
}
} // namespace

namespace FMOD
{
FMOD_RESULT Channel::stop()
{
    return KitWithVoice(this,
                        [](fmodkit::SystemImpl& system, fmodkit::Voice& voice)
                        {
                            system.StopVoice(voice, true);
                            return FMOD_OK;
                        });
}

FMOD_RESULT Channel::setPaused(bool paused)
{
    // Changes the flag alone; the position and the clocks set through setDelay stay as they are.
    return KitSetField(this, &fmodkit::Voice::paused, paused);
}

FMOD_RESULT Channel::getPaused(bool* paused)
{
    return KitGetField(this, &fmodkit::Voice::paused, paused);
}

FMOD_RESULT Channel::setVolume(float volume)
{
    // NaN compares false with everything, so the clamp below would let it through into the voice.
    if (std::isnan(volume))
        return FMOD_ERR_INVALID_PARAM;
    // Only the lower end is clamped: -0.2 becomes 0, while 1.5 is kept as an amplification.
    return KitSetField(this, &fmodkit::Voice::volume, volume < 0.0f ? 0.0f : volume);
}

FMOD_RESULT Channel::getVolume(float* volume)
{
    return KitGetField(this, &fmodkit::Voice::volume, volume);
}

FMOD_RESULT Channel::setFrequency(float frequency)
{
    if (std::isnan(frequency))
        return FMOD_ERR_INVALID_PARAM;
    // A negative rate is stored as 0, so asking for -44100 does not give backward playback.
    return KitSetField(this, &fmodkit::Voice::frequency, frequency < 0.0f ? 0.0f : frequency);
}

FMOD_RESULT Channel::getFrequency(float* frequency)
{
    return KitGetField(this, &fmodkit::Voice::frequency, frequency);
}

FMOD_RESULT Channel::setPan(float pan)
{
    if (std::isnan(pan))
        return FMOD_ERR_INVALID_PARAM;
    // Out-of-range pans are pulled to the nearest end rather than refused: 1.7 becomes 1 and -3
    // becomes -1.
    return KitSetField(this, &fmodkit::Voice::pan, pan < -1.0f ? -1.0f : (pan > 1.0f ? 1.0f : pan));
}

FMOD_RESULT Channel::setDelay(FMOD_DELAYTYPE delaytype, unsigned int delayhi, unsigned int delaylo)
{
    // The high word is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    // High 1 and low 5 give 4294967301.
    const uint64_t clock = (uint64_t{delayhi} << 32) | delaylo;
    return KitWithVoice(this,
                        [&](fmodkit::SystemImpl&, fmodkit::Voice& voice)
                        {
                            switch (delaytype)
                            {
                            case FMOD_DELAYTYPE_DSPCLOCK_START:
                                voice.startClock = clock;
                                // A clock of zero switches the start off instead of scheduling it
                                // at tick 0; end and pause follow the same rule. Each kind has its
                                // own pair of fields, so setting one leaves the other two in
                                // force.
                                voice.hasStart = clock != 0;
                                return FMOD_OK;
                            case FMOD_DELAYTYPE_DSPCLOCK_END:
                                voice.endClock = clock;
                                voice.hasEnd = clock != 0;
                                return FMOD_OK;
                            case FMOD_DELAYTYPE_DSPCLOCK_PAUSE:
                                voice.pauseClock = clock;
                                voice.hasPause = clock != 0;
                                return FMOD_OK;
                            default:
                                // Reached before anything was stored, so an unknown type leaves
                                // the voice's delays unchanged.
                                return FMOD_ERR_INVALID_PARAM;
                            }
                        });
}

FMOD_RESULT Channel::getDelay(FMOD_DELAYTYPE delaytype, unsigned int* delayhi, unsigned int* delaylo)
{
    return KitWithVoice(this,
                        [&](fmodkit::SystemImpl&, fmodkit::Voice& voice)
                        {
                            // After setDelay cleared a clock this reads back as 0, the same value
                            // that clears it, so a result can be passed straight back to setDelay.
                            uint64_t clock = 0;
                            if (delaytype == FMOD_DELAYTYPE_DSPCLOCK_START)
                                clock = voice.startClock;
                            else if (delaytype == FMOD_DELAYTYPE_DSPCLOCK_END)
                                clock = voice.endClock;
                            else if (delaytype == FMOD_DELAYTYPE_DSPCLOCK_PAUSE)
                                clock = voice.pauseClock;
                            else
                                return FMOD_ERR_INVALID_PARAM;
                            // Either half may be left out by passing null. The split mirrors
                            // setDelay: 4294967301 comes back as high 1 and low 5.
                            if (delayhi != nullptr)
                                *delayhi = static_cast<unsigned int>(clock >> 32);
                            if (delaylo != nullptr)
                                *delaylo = static_cast<unsigned int>(clock & 0xFFFFFFFFu);
                            return FMOD_OK;
                        });
}

FMOD_RESULT Channel::setMute(bool mute)
{
    return KitSetField(this, &fmodkit::Voice::mute, mute);
}

FMOD_RESULT Channel::setPriority(int priority)
{
    // Both ends are allowed, 0 being the most important in FMOD and 256 the least. Unlike volume
    // and pan, a value outside is refused, not clamped.
    if (priority < 0 || priority > 256)
        return FMOD_ERR_INVALID_PARAM;
    return KitSetField(this, &fmodkit::Voice::priority, priority);
}

FMOD_RESULT Channel::getPriority(int* priority)
{
    return KitGetField(this, &fmodkit::Voice::priority, priority);
}

FMOD_RESULT Channel::setPosition(unsigned int position, FMOD_TIMEUNIT postype)
{
    return KitWithVoice(this,
                        [&](fmodkit::SystemImpl&, fmodkit::Voice& voice)
                        {
                            // Without a sound there is neither a length to check against nor a
                            // rate to convert milliseconds with.
                            if (voice.sound == nullptr)
                                return FMOD_ERR_UNSUPPORTED;
                            // A double holds every 32-bit frame number exactly and keeps the
                            // fraction a time can give: at 44100 Hz, 500 ms is frame 22050 and 1
                            // ms is 44.1.
                            double frames = 0.0;
                            if (postype == FMOD_TIMEUNIT_PCM)
                                frames = position;
                            else if (postype == FMOD_TIMEUNIT_MS)
                                frames = position * static_cast<double>(voice.sound->frequency) / 1000.0;
                            else
                                return FMOD_ERR_INVALID_PARAM;
                            // The length itself is already past the end: in a sound of 1000
                            // frames, 999 is accepted and 1000 refused. The old position stays
                            // when the call fails.
                            if (frames >= voice.sound->frames)
                                return FMOD_ERR_INVALID_PARAM;
                            voice.position = frames;
                            return FMOD_OK;
                        });
}

FMOD_RESULT Channel::getPosition(unsigned int* position, FMOD_TIMEUNIT postype)
{
    if (position == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    return KitWithVoice(this,
                        [&](fmodkit::SystemImpl&, fmodkit::Voice& voice)
                        {
                            // A voice with no sound can still report PCM frames; its time in
                            // milliseconds is given as 0, which also avoids dividing by a zero
                            // rate.
                            const double frequency = voice.sound != nullptr ? voice.sound->frequency : 0.0;
                            if (postype == FMOD_TIMEUNIT_PCM)
                                *position = static_cast<unsigned int>(voice.position);
                            else if (postype == FMOD_TIMEUNIT_MS)
                                *position = frequency > 0.0
                                                ? static_cast<unsigned int>(voice.position * 1000.0 / frequency)
                                                : 0;
                            else
                                return FMOD_ERR_INVALID_PARAM;
                            return FMOD_OK;
                        });
}

FMOD_RESULT Channel::setReverbProperties(const FMOD_REVERB_CHANNELPROPERTIES* prop)
{
    // The structure is dereferenced in the call below, before the helper looks at the handle, so
    // null has to be caught here. The voice gets its own copy and the caller's may go away.
    if (prop == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    return KitSetField(this, &fmodkit::Voice::reverb, *prop);
}

FMOD_RESULT Channel::getReverbProperties(FMOD_REVERB_CHANNELPROPERTIES* prop)
{
    return KitGetField(this, &fmodkit::Voice::reverb, prop);
}

FMOD_RESULT Channel::setChannelGroup(ChannelGroup* channelgroup)
{
    return KitWithVoice(this,
                        [&](fmodkit::SystemImpl& system, fmodkit::Voice& voice)
                        {
                            auto* group = static_cast<fmodkit::GroupImpl*>(channelgroup);
                            // Null means the master group, so a voice moved by this call always
                            // ends up in some group. The cast is unchecked and keeps null as null;
                            // any other pointer must really be a GroupImpl.
                            voice.group = group != nullptr ? group : system.master;
                            return FMOD_OK;
                        });
}

FMOD_RESULT Channel::getChannelGroup(ChannelGroup** channelgroup)
{
    if (channelgroup == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    return KitWithVoice(this,
                        [&](fmodkit::SystemImpl&, fmodkit::Voice& voice)
                        {
                            *channelgroup = voice.group;
                            return FMOD_OK;
                        });
}

FMOD_RESULT Channel::setCallback(FMOD_CHANNEL_CALLBACK callback)
{
    // The pointer is replaced under the system's lock, so code holding that lock sees the old
    // callback or the new one, and null is stored like any other value.
    return KitSetField(this, &fmodkit::Voice::callback, callback);
}

FMOD_RESULT Channel::set3DAttributes(const FMOD_VECTOR* pos, const FMOD_VECTOR* vel)
{
    return KitWithVoice(this,
                        [&](fmodkit::SystemImpl&, fmodkit::Voice& voice)
                        {
                            // A null vector leaves that attribute as it was, so a caller can move
                            // the voice without touching its velocity.
                            if (pos != nullptr)
                                voice.position3D = *pos;
                            if (vel != nullptr)
                                voice.velocity3D = *vel;
                            return FMOD_OK;
                        });
}

FMOD_RESULT Channel::set3DMinMaxDistance(float mindistance, float maxdistance)
{
    // Written as negated comparisons so that NaN fails too; a plain mindistance < 0 would let it
    // pass. Equal distances such as 5 and 5 are accepted.
    if (!(mindistance >= 0.0f) || !(maxdistance >= mindistance))
        return FMOD_ERR_INVALID_PARAM;
    return KitWithVoice(this,
                        [&](fmodkit::SystemImpl&, fmodkit::Voice& voice)
                        {
                            // Both change under one lock hold. Going from 1–10 to 20–50, there is
                            // a moment with a minimum of 20 and a maximum of 10 that no other
                            // holder of the lock gets to see.
                            voice.minDistance = mindistance;
                            voice.maxDistance = maxdistance;
                            return FMOD_OK;
                        });
}

FMOD_RESULT Channel::get3DMinMaxDistance(float* mindistance, float* maxdistance)
{
    return KitWithVoice(this,
                        [&](fmodkit::SystemImpl&, fmodkit::Voice& voice)
                        {
                            // Each pointer is optional, and passing null for both simply tests
                            // whether the handle is live.
                            if (mindistance != nullptr)
                                *mindistance = voice.minDistance;
                            if (maxdistance != nullptr)
                                *maxdistance = voice.maxDistance;
                            return FMOD_OK;
                        });
}

FMOD_RESULT Channel::set3DConeSettings(float insideconeangle, float outsideconeangle, float outsidevolume)
{
    return KitWithVoice(this,
                        [&](fmodkit::SystemImpl&, fmodkit::Voice& voice)
                        {
                            voice.coneInside = insideconeangle;
                            voice.coneOutside = outsideconeangle;
                            voice.coneOutsideVolume = outsidevolume;
                            return FMOD_OK;
                        });
}

FMOD_RESULT Channel::set3DConeOrientation(FMOD_VECTOR* orientation)
{
    // The vector is read here and copied into the voice, so the caller's pointer is not kept.
    if (orientation == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    return KitSetField(this, &fmodkit::Voice::coneOrientation, *orientation);
}

FMOD_RESULT Channel::get3DConeOrientation(FMOD_VECTOR* orientation)
{
    return KitGetField(this, &fmodkit::Voice::coneOrientation, orientation);
}

FMOD_RESULT Channel::set3DSpread(float angle)
{
    return KitSetField(this, &fmodkit::Voice::spread, angle);
}

FMOD_RESULT Channel::set3DPanLevel(float level)
{
    return KitSetField(this, &fmodkit::Voice::panLevel, level);
}

FMOD_RESULT Channel::set3DDopplerLevel(float level)
{
    return KitSetField(this, &fmodkit::Voice::dopplerLevel, level);
}

FMOD_RESULT Channel::isPlaying(bool* isplaying)
{
    if (isplaying == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *isplaying = false;
    // The false written above stands when the handle is dead, so a caller that ignores the error
    // still reads "not playing". A paused voice counts as playing, because only its ended flag is
    // consulted.
    return KitWithVoice(this,
                        [&](fmodkit::SystemImpl&, fmodkit::Voice& voice)
                        {
                            *isplaying = !voice.ended;
                            return FMOD_OK;
                        });
}

FMOD_RESULT Channel::isVirtual(bool* isvirtual)
{
    if (isvirtual == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *isvirtual = false;
    // The helper writes only for a live voice; for a dead one the caller gets false together with
    // FMOD_ERR_INVALID_HANDLE.
    return KitGetField(this, &fmodkit::Voice::isVirtual, isvirtual);
}

FMOD_RESULT Channel::setMode(FMOD_MODE mode)
{
    return KitWithVoice(this,
                        [&](fmodkit::SystemImpl&, fmodkit::Voice& voice)
                        {
                            // Each group of flags the call names replaces that group only: a loop
                            // change keeps the voice 3D, a 2D/3D change keeps its loop mode.
                            constexpr FMOD_MODE kLoopBits = FMOD_LOOP_OFF | FMOD_LOOP_NORMAL | FMOD_LOOP_BIDI;
                            constexpr FMOD_MODE kSpaceBits = FMOD_2D | FMOD_3D;
                            // Starting from the current mode is what keeps the groups the call
                            // does not name. A voice with FMOD_LOOP_OFF and FMOD_3D that is given
                            // FMOD_LOOP_NORMAL ends with FMOD_LOOP_NORMAL and FMOD_3D.
                            FMOD_MODE next = voice.mode;
                            if ((mode & kLoopBits) != 0)
                                next = (next & ~kLoopBits) | (mode & kLoopBits);
                            if ((mode & kSpaceBits) != 0)
                                next = (next & ~kSpaceBits) | (mode & kSpaceBits);
                            // Flags outside the two groups are only ever added here; leaving one
                            // out of the call does not clear it.
                            next |= mode & ~(kLoopBits | kSpaceBits);
                            voice.mode = next;
                            // With a count of 0 the voice would not repeat despite its loop flag,
                            // so it becomes -1, FMOD's endless loop. A count of 3 is kept. To play
                            // once in this mode, call setLoopCount(0) after setMode, not before.
                            if ((mode & FMOD_LOOP_NORMAL) != 0 && voice.loopCount == 0)
                                voice.loopCount = -1;
                            return FMOD_OK;
                        });
}

FMOD_RESULT Channel::getMode(FMOD_MODE* mode)
{
    return KitGetField(this, &fmodkit::Voice::mode, mode);
}

FMOD_RESULT Channel::setLoopCount(int loopcount)
{
    // -1 is the lowest meaningful count and stands for endless; 0 plays once. The mode's loop
    // flags are not changed by this call.
    if (loopcount < -1)
        return FMOD_ERR_INVALID_PARAM;
    return KitSetField(this, &fmodkit::Voice::loopCount, loopcount);
}

FMOD_RESULT Channel::getCurrentSound(Sound** sound)
{
    if (sound == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    // Succeeds for a voice without a sound as well, so the caller must be ready for a null sound
    // beside FMOD_OK.
    return KitWithVoice(this,
                        [&](fmodkit::SystemImpl&, fmodkit::Voice& voice)
                        {
                            *sound = voice.sound;
                            return FMOD_OK;
                        });
}

FMOD_RESULT Channel::setUserData(void* userdata)
{
    // Only the pointer is stored; what it points to stays the caller's to keep alive and free.
    return KitSetField(this, &fmodkit::Voice::userData, userdata);
}

FMOD_RESULT Channel::getUserData(void** userdata)
{
    return KitGetField(this, &fmodkit::Voice::userData, userdata);
}
} // namespace FMOD
