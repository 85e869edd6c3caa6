/*
 * Forwards clip, listener and source operations to the engine's audio module through named
 * internal calls. Each call object is a function-local static, built the first time its method
 * runs and reused afterwards, and its string spells out the managed signature of the engine
 * function it stands for. The state held on this side is delegates: two on each clip and one
 * static list in AudioSettings, which the Invoke methods pass engine data to. The DescribeClass
 * methods publish names, flags and parents to the scripting runtime, and DescribeAudioClasses adds
 * the classes to the image.
 */
#include "Scripts/VeltoEngine/Audio.h"

#include "Platform/ambrel/ClassBuilder.h"

namespace VeltoEngine
{
float AudioClip::get_length()
{
    static InternalCall<float(AudioClip*)> s_Call("VeltoEngine.AudioClip::get_length()");
    return s_Call(this);
}

// The array reference goes on to the delegate as it came, so the samples a handler writes land in
// the caller's own array. Without a delegate the array keeps the contents it arrived with.
void AudioClip::InvokePCMReaderCallback_Internal(Ref<Array<float>> data)
{
    if (m_PCMReaderCallback)
        m_PCMReaderCallback->Invoke(data);
}

// Independent of the reader hook: a clip may have either delegate set without the other, so each
// hook tests its own field.
void AudioClip::InvokePCMSetPositionCallback_Internal(int32_t position)
{
    if (m_PCMSetPositionCallback)
        m_PCMSetPositionCallback->Invoke(position);
}

void AudioClip::DescribeClass(ambrel::ClassBuilder<AudioClip>& c)
{
    // The two hooks are public in C++ but described as private. Their name strings are what a
    // lookup by name goes by, so a rename of the C++ method must leave the string as it is.
    c.Parent<Object>()
        .Flags(ambrel::kTypeAttrSealed)
        .Field("m_PCMReaderCallback", &AudioClip::m_PCMReaderCallback, ambrel::kFieldPrivate)
        .Field("m_PCMSetPositionCallback", &AudioClip::m_PCMSetPositionCallback, ambrel::kFieldPrivate)
        .Method<&AudioClip::get_length>("get_length")
        .Method<&AudioClip::InvokePCMReaderCallback_Internal>("InvokePCMReaderCallback_Internal",
                                                              ambrel::kMethodPrivate)
        .Method<&AudioClip::InvokePCMSetPositionCallback_Internal>("InvokePCMSetPositionCallback_Internal",
                                                                   ambrel::kMethodPrivate);
}

// Works on the static field itself, the same one the firing method reads, so a new handler joins
// those already subscribed and is told from the next change on.
void AudioSettings::add_OnAudioConfigurationChanged(Ref<AudioConfigurationChangeHandler> handler)
{
    AddToDelegateField(Statics<AudioSettings>().OnAudioConfigurationChanged, handler);
}

// Taking out the last handler can leave the field null again, which is why the firing method tests
// the list before it invokes it.
void AudioSettings::remove_OnAudioConfigurationChanged(Ref<AudioConfigurationChangeHandler> handler)
{
    RemoveFromDelegateField(Statics<AudioSettings>().OnAudioConfigurationChanged, handler);
}

void AudioSettings::InvokeOnAudioConfigurationChanged(bool deviceWasChanged)
{
    // Read once: a handler may unsubscribe while the list runs.
    Ref<AudioConfigurationChangeHandler> handlers = Statics<AudioSettings>().OnAudioConfigurationChanged;
    if (handlers)
        handlers->Invoke(deviceWasChanged);
}

void AudioSettings::DescribeClass(ambrel::ClassBuilder<AudioSettings>& c)
{
    constexpr uint32_t kStatic = ambrel::kMethodPublic | ambrel::kMethodStatic;
    // The event's field is described as private while the add and remove methods are public, so
    // described access to the list runs through that pair.
    c.Flags(ambrel::kTypeAttrSealed)
        .StaticField("OnAudioConfigurationChanged", &s_Statics.OnAudioConfigurationChanged, ambrel::kFieldPrivate)
        .Method<&AudioSettings::add_OnAudioConfigurationChanged>("add_OnAudioConfigurationChanged", kStatic)
        .Method<&AudioSettings::remove_OnAudioConfigurationChanged>("remove_OnAudioConfigurationChanged", kStatic)
        .Method<&AudioSettings::InvokeOnAudioConfigurationChanged>("InvokeOnAudioConfigurationChanged",
                                                                   ambrel::kMethodPrivate | ambrel::kMethodStatic);
}

// No listener object is passed along, so a caller needs none at hand to set the volume.
void AudioListener::set_volume(float volume)
{
    static InternalCall<void(float)> s_Call("VeltoEngine.AudioListener::set_volume(System.Single)");
    s_Call(volume);
}

void AudioListener::DescribeClass(ambrel::ClassBuilder<AudioListener>& c)
{
    c.Parent<Behaviour>()
        .Flags(ambrel::kTypeAttrSealed)
        .Method<&AudioListener::set_volume>("set_volume", ambrel::kMethodPublic | ambrel::kMethodStatic);
}

float AudioSource::get_volume()
{
    static InternalCall<float(AudioSource*)> s_Call("VeltoEngine.AudioSource::get_volume()");
    return s_Call(this);
}

void AudioSource::set_volume(float volume)
{
    static InternalCall<void(AudioSource*, float)> s_Call("VeltoEngine.AudioSource::set_volume(System.Single)");
    s_Call(this, volume);
}

void AudioSource::set_pitch(float pitch)
{
    static InternalCall<void(AudioSource*, float)> s_Call("VeltoEngine.AudioSource::set_pitch(System.Single)");
    s_Call(this, pitch);
}

float AudioSource::get_time()
{
    static InternalCall<float(AudioSource*)> s_Call("VeltoEngine.AudioSource::get_time()");
    return s_Call(this);
}

Ref<AudioClip> AudioSource::get_clip()
{
    static InternalCall<AudioClip*(AudioSource*)> s_Call("VeltoEngine.AudioSource::get_clip()");
    // The engine hands back a bare managed pointer, and the return statement turns it into a Ref
    // for the caller.
    return s_Call(this);
}

void AudioSource::set_clip(Ref<AudioClip> clip)
{
    static InternalCall<void(AudioSource*, AudioClip*)> s_Call(
        "VeltoEngine.AudioSource::set_clip(VeltoEngine.AudioClip)");
    // The internal call takes bare pointers, so the Ref is unwrapped only here; the parameter
    // itself still holds the clip while the call runs.
    s_Call(this, clip.Get());
}

// The delay counts samples, not seconds: 44100 waits one second and 22050 half a second. Being
// unsigned, it can't express a negative delay.
void AudioSource::Play(uint64_t delay)
{
    static InternalCall<void(AudioSource*, uint64_t)> s_Call("VeltoEngine.AudioSource::Play(System.UInt64)");
    s_Call(this, delay);
}

// Stands for the managed Play that takes no argument. Passing 0 keeps it clear of the deprecation
// message that a non-zero delay logs.
void AudioSource::PlayNow()
{
    Play(0);
}

// Takes seconds where Play takes samples, so PlayDelayed(0.5) waits as long as Play(22050). The
// value goes to an engine function of its own and isn't converted to samples here.
void AudioSource::PlayDelayed(float delay)
{
    static InternalCall<void(AudioSource*, float)> s_Call("VeltoEngine.AudioSource::PlayDelayed(System.Single)");
    s_Call(this, delay);
}

void AudioSource::Stop()
{
    static InternalCall<void(AudioSource*)> s_Call("VeltoEngine.AudioSource::Stop()");
    s_Call(this);
}

// Goes through the static form below, which takes the source as an explicit argument because the
// engine function is declared that way.
void AudioSource::Pause()
{
    INTERNAL_CALL_Pause(Ref<AudioSource>(this));
}

void AudioSource::INTERNAL_CALL_Pause(Ref<AudioSource> self)
{
    static InternalCall<void(AudioSource*)> s_Call(
        "VeltoEngine.AudioSource::INTERNAL_CALL_Pause(VeltoEngine.AudioSource)");
    s_Call(self.Get());
}

bool AudioSource::get_isPlaying()
{
    static InternalCall<int32_t(AudioSource*)> s_Call("VeltoEngine.AudioSource::get_isPlaying()");
    // The engine answers with a 32-bit integer, and any non-zero value counts as true.
    return s_Call(this) != 0;
}

void AudioSource::set_loop(bool loop)
{
    static InternalCall<void(AudioSource*, int32_t)> s_Call("VeltoEngine.AudioSource::set_loop(System.Boolean)");
    // The boolean is widened to exactly 1 or 0, since the call is declared with a 32-bit integer
    // parameter.
    s_Call(this, loop ? 1 : 0);
}

bool AudioSource::get_playOnAwake()
{
    static InternalCall<int32_t(AudioSource*)> s_Call("VeltoEngine.AudioSource::get_playOnAwake()");
    return s_Call(this) != 0;
}

float AudioSource::get_maxDistance()
{
    static InternalCall<float(AudioSource*)> s_Call("VeltoEngine.AudioSource::get_maxDistance()");
    return s_Call(this);
}

// The engine may store more than was asked for: with a minimum distance of 5, setting 2 does not
// leave 2 behind. Read get_maxDistance back when the stored value matters.
void AudioSource::set_maxDistance(float distance)
{
    static InternalCall<void(AudioSource*, float)> s_Call("VeltoEngine.AudioSource::set_maxDistance(System.Single)");
    s_Call(this, distance);
}

void AudioSource::DescribeClass(ambrel::ClassBuilder<AudioSource>& c)
{
    using PlayDelay = void (AudioSource::*)(uint64_t);
    // Two C++ methods share the managed name "Play": the one with a sample delay and PlayNow,
    // which has no parameter. Their parameter lists tell them apart, and the cast spells out which
    // signature the first entry stands for.
    c.Parent<Behaviour>()
        .Flags(ambrel::kTypeAttrSealed)
        .Method<&AudioSource::get_volume>("get_volume")
        .Method<&AudioSource::set_volume>("set_volume")
        .Method<&AudioSource::set_pitch>("set_pitch")
        .Method<&AudioSource::get_time>("get_time")
        .Method<&AudioSource::get_clip>("get_clip")
        .Method<&AudioSource::set_clip>("set_clip")
        .Method<static_cast<PlayDelay>(&AudioSource::Play)>("Play")
        .Method<&AudioSource::PlayNow>("Play")
        .Method<&AudioSource::PlayDelayed>("PlayDelayed")
        .Method<&AudioSource::Stop>("Stop")
        .Method<&AudioSource::Pause>("Pause")
        .Method<&AudioSource::INTERNAL_CALL_Pause>("INTERNAL_CALL_Pause",
                                                   ambrel::kMethodPrivate | ambrel::kMethodStatic)
        .Method<&AudioSource::get_isPlaying>("get_isPlaying")
        .Method<&AudioSource::set_loop>("set_loop")
        .Method<&AudioSource::get_playOnAwake>("get_playOnAwake")
        .Method<&AudioSource::get_maxDistance>("get_maxDistance")
        .Method<&AudioSource::set_maxDistance>("set_maxDistance");
}

// The delegate types nested in a class are added as classes of their own, with a slash between the
// outer and the inner name.
void DescribeAudioClasses(ambrel::ImageBuilder& image)
{
    image.Add<AudioClip>("VeltoEngine", "AudioClip");
    image.Add<AudioClip::PCMReaderDelegate>("VeltoEngine", "AudioClip/PCMReaderDelegate");
    image.Add<AudioClip::PCMSetPositionDelegate>("VeltoEngine", "AudioClip/PCMSetPositionDelegate");
    image.Add<AudioSettings>("VeltoEngine", "AudioSettings");
    image.Add<AudioSettings::AudioConfigurationChangeHandler>("VeltoEngine",
                                                              "AudioSettings/AudioConfigurationChangeHandler");
    image.Add<AudioListener>("VeltoEngine", "AudioListener");
    image.Add<AudioSource>("VeltoEngine", "AudioSource");
}
} // namespace VeltoEngine
