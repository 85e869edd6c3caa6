// Natives of VeltoEngine.AudioClip, VeltoEngine.AudioListener and
// VeltoEngine.AudioSource: the game's volumes, clip swaps, plays and stops.
// The audio work is the audio module's; these only check their self object and
// turn the script's delays into the module's start times (a start after d
// seconds is the time -d, a start at once is 0).
#include "artifacts/generated/common/runtime/InternalCallRegistrar.h"

#include <cmath>
#include <cstdint>

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Mono/ScriptWrapper.h"
#include "Runtime/core/EngineLog.h"
#include "Scripts/VeltoEngine/Audio.h"
#include "artifacts/generated/common/runtime/BindingConventions.h"

namespace
{
using AudioNativesSource = VeltoEngine::AudioSource*;
using AudioNativesClip = VeltoEngine::AudioClip*;

// The delay of Play's deprecated argument is counted at this rate whatever
// the clip's own.
constexpr double kAudioNativesDelayRate = 44100.0;

::AudioSource* AudioNativesSourceOf(AudioNativesSource self)
{
    // The source natives resolve their self object here, so a null or dead wrapper raises before
    // the engine object is touched and callers can use the result unchecked.
    return NativeObjectOrThrow<::AudioSource>(static_cast<const ambrel::EngineObjectWrapper*>(self));
}

float AudioClipGetLength(AudioNativesClip self)
{
    return NativeObjectOrThrow<::AudioClip>(static_cast<const ambrel::EngineObjectWrapper*>(self))->GetLengthSeconds();
}

// A static member with no self object to check. Without an audio manager the value is dropped, not
// kept for later.
void AudioListenerSetVolume(float volume)
{
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->SetListenerVolume(volume);
}

// Reads the field directly, while the setter goes through SetVolume so that the module can act on
// the change.
float AudioSourceGetVolume(AudioNativesSource self)
{
    return AudioNativesSourceOf(self)->m_Volume;
}

void AudioSourceSetVolume(AudioNativesSource self, float volume)
{
    AudioNativesSourceOf(self)->SetVolume(volume);
}

// The refusals are logged before the self check, with the ID the wrapper
// still carries (0 for a dead one), and leave the source as it was.
void AudioSourceSetPitch(AudioNativesSource self, float pitch)
{
    // NaN and infinity are tested apart only to give each its own warning. Both return before the
    // self object is resolved, so a bad pitch on a dead wrapper warns and does not raise.
    if (std::isnan(pitch))
    {
        EngineLog("Attempt to set pitch to NaN value from script ignored!", 0, "", 0, kLogModeWarning,
                  InstanceIDOfScriptObject(self));
        return;
    }
    if (std::isinf(pitch))
    {
        EngineLog("Attempt to set pitch to infinite value from script ignored!", 0, "", 0, kLogModeWarning,
                  InstanceIDOfScriptObject(self));
        return;
    }
    // Any finite pitch gets this far, zero and negative ones included; no range is applied here.
    AudioNativesSourceOf(self)->SetPitch(pitch);
}

float AudioSourceGetTime(AudioNativesSource self)
{
    return AudioNativesSourceOf(self)->GetTime();
}

AudioNativesClip AudioSourceGetClip(AudioNativesSource self)
{
    return WrapperAs<VeltoEngine::AudioClip>(ScriptWrapperOf(AudioNativesSourceOf(self)->GetAudioClip()));
}

void AudioSourceSetClip(AudioNativesSource self, AudioNativesClip clip)
{
    ::AudioSource* source = AudioNativesSourceOf(self);
    // A null or destroyed clip does not raise; it reaches the source as null. The source was
    // resolved first, so a dead source raises whatever the clip is.
    source->SetAudioClip(NativeObjectOrNullTyped<::AudioClip>(static_cast<const ambrel::EngineObjectWrapper*>(clip)));
}

void AudioSourcePlay(AudioNativesSource self, uint64_t delay)
{
    // The warning comes before the self check, so a deprecated call on a dead wrapper logs first
    // and raises afterwards. A delay of 0 is the ordinary Play and stays silent.
    if (delay != 0)
        EngineLog("Delayed playback via the optional argument of Play is deprecated. Use PlayDelayed instead!", 0, "",
                  0, kLogModeWarning, InstanceIDOfScriptObject(self));
    ::AudioSource* source = AudioNativesSourceOf(self);
    // The delay counts samples: 22050 gives a start time of -0.5, half a second from now, and 0
    // gives a zero that means at once. The conversion to double must precede the negation, since
    // negating the unsigned value would wrap to a huge number.
    source->Play(-(static_cast<double>(delay) / kAudioNativesDelayRate));
}

void AudioSourcePlayDelayed(AudioNativesSource self, float delay)
{
    ::AudioSource* source = AudioNativesSourceOf(self);
    // The sign is flipped for the module: a delay of 1.5 becomes -1.5. A negative delay such as -2
    // would turn into a positive time, which is not a delay, so it starts at once instead.
    source->Play(delay < 0.0f ? 0.0 : -static_cast<double>(delay));
}

void AudioSourceStop(AudioNativesSource self)
{
    AudioNativesSourceOf(self)->Stop(true);
}

void AudioSourcePause(AudioNativesSource self)
{
    AudioNativesSourceOf(self)->Pause();
}

int32_t AudioSourceGetIsPlaying(AudioNativesSource self)
{
    return ScriptBooleanResult(AudioNativesSourceOf(self)->IsPlaying());
}

void AudioSourceSetLoop(AudioNativesSource self, int32_t loop)
{
    // Any nonzero value counts as true, so 2 loops just as 1 does.
    AudioNativesSourceOf(self)->SetLoop(ScriptBoolean(loop));
}

int32_t AudioSourceGetPlayOnAwake(AudioNativesSource self)
{
    return ScriptBooleanResult(AudioNativesSourceOf(self)->m_PlayOnAwake);
}

// Like the volume, this is read straight from the source's field, while the setter goes through
// the source's method.
float AudioSourceGetMaxDistance(AudioNativesSource self)
{
    return AudioNativesSourceOf(self)->MaxDistance;
}

void AudioSourceSetMaxDistance(AudioNativesSource self, float distance)
{
    AudioNativesSourceOf(self)->SetMaxDistance(distance);
}
} // namespace

// Connects the script members to the functions above. For instance members the parameter list
// leaves out the self object, although the C++ function takes it first.
void RegisterAudioNatives()
{
    RegisterEngineNative("VeltoEngine.AudioClip::get_length", "", &AudioClipGetLength);
    RegisterEngineNative("VeltoEngine.AudioListener::set_volume", "System.Single", &AudioListenerSetVolume);
    RegisterEngineNative("VeltoEngine.AudioSource::get_volume", "", &AudioSourceGetVolume);
    RegisterEngineNative("VeltoEngine.AudioSource::set_volume", "System.Single", &AudioSourceSetVolume);
    RegisterEngineNative("VeltoEngine.AudioSource::set_pitch", "System.Single", &AudioSourceSetPitch);
    RegisterEngineNative("VeltoEngine.AudioSource::get_time", "", &AudioSourceGetTime);
    RegisterEngineNative("VeltoEngine.AudioSource::get_clip", "", &AudioSourceGetClip);
    RegisterEngineNative("VeltoEngine.AudioSource::set_clip", "VeltoEngine.AudioClip", &AudioSourceSetClip);
    // The type must stay the unsigned 64-bit one, matching the uint64_t parameter; another width
    // would leave the function reading a wrong delay.
    RegisterEngineNative("VeltoEngine.AudioSource::Play", "System.UInt64", &AudioSourcePlay);
    RegisterEngineNative("VeltoEngine.AudioSource::PlayDelayed", "System.Single", &AudioSourcePlayDelayed);
    RegisterEngineNative("VeltoEngine.AudioSource::Stop", "", &AudioSourceStop);
    // In the INTERNAL_CALL form the self object is an ordinary argument, so here its class does
    // appear in the parameter list.
    RegisterEngineNative("VeltoEngine.AudioSource::INTERNAL_CALL_Pause", "VeltoEngine.AudioSource", &AudioSourcePause);
    RegisterEngineNative("VeltoEngine.AudioSource::get_isPlaying", "", &AudioSourceGetIsPlaying);
    RegisterEngineNative("VeltoEngine.AudioSource::set_loop", "System.Boolean", &AudioSourceSetLoop);
    RegisterEngineNative("VeltoEngine.AudioSource::get_playOnAwake", "", &AudioSourceGetPlayOnAwake);
    RegisterEngineNative("VeltoEngine.AudioSource::get_maxDistance", "", &AudioSourceGetMaxDistance);
    RegisterEngineNative("VeltoEngine.AudioSource::set_maxDistance", "System.Single", &AudioSourceSetMaxDistance);
}
