#pragma once
// The audio classes of the scripting interface: clips, the listener, the audio
// settings and sources. Almost every member is an internal call into the audio
// module; the managed logic is the three hooks the engine calls by name (a
// clip's sample reader and set-position hooks, and the configuration-changed
// event), each of which does nothing while nobody is subscribed.
#include <cstdint>

#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/Script.h"
#include "Scripts/VeltoEngine/Behaviour.h"
#include "Scripts/VeltoEngine/Object.h"
#include "Scripts/VeltoEngine/ScriptDelegate.h"

namespace VeltoEngine
{
class AudioClip : public Object
{
public:
    // Fills the array with the next samples of a clip the script streams.
    class PCMReaderDelegate : public ScriptAction<PCMReaderDelegate, Ref<Array<float>>>
    {
    };
    // Told the sample position the clip's stream moved to.
    class PCMSetPositionDelegate : public ScriptAction<PCMSetPositionDelegate, int32_t>
    {
    };

    Ref<PCMReaderDelegate> m_PCMReaderCallback;
    Ref<PCMSetPositionDelegate> m_PCMSetPositionCallback;

    // The length in seconds.
    float get_length();

    // Called by the engine by name.
    void InvokePCMReaderCallback_Internal(Ref<Array<float>> data);
    void InvokePCMSetPositionCallback_Internal(int32_t position);

    static void DescribeClass(ambrel::ClassBuilder<AudioClip>& c);
};

class AudioSettings : public System::Object
{
public:
    class AudioConfigurationChangeHandler : public ScriptAction<AudioConfigurationChangeHandler, bool>
    {
    };

    struct StaticFields
    {
        Ref<AudioConfigurationChangeHandler> OnAudioConfigurationChanged;
    };
    static inline StaticFields s_Statics;

    static void add_OnAudioConfigurationChanged(Ref<AudioConfigurationChangeHandler> handler);
    static void remove_OnAudioConfigurationChanged(Ref<AudioConfigurationChangeHandler> handler);
    // Called by the engine by name when the output configuration changes.
    static void InvokeOnAudioConfigurationChanged(bool deviceWasChanged);

    static void DescribeClass(ambrel::ClassBuilder<AudioSettings>& c);
};

class AudioListener : public Behaviour
{
public:
    // The global volume every source plays at (no clamp).
    static void set_volume(float volume);

    static void DescribeClass(ambrel::ClassBuilder<AudioListener>& c);
};

class AudioSource : public Behaviour
{
public:
    float get_volume();
    // Clamped to [0, 1] by the engine.
    void set_volume(float volume);
    // NaN and infinities are refused with a warning.
    void set_pitch(float pitch);
    // The playing position in seconds.
    float get_time();
    Ref<AudioClip> get_clip();
    // Another clip stops the source; its current one changes nothing.
    void set_clip(Ref<AudioClip> clip);
    // Starts after delay samples at 44,100 per second; a non-zero delay is
    // deprecated and logged.
    void Play(uint64_t delay);
    // Starts at once.
    void PlayNow();
    // Starts after delay seconds; a negative delay starts at once.
    void PlayDelayed(float delay);
    void Stop();
    void Pause();
    static void INTERNAL_CALL_Pause(Ref<AudioSource> self);
    bool get_isPlaying();
    void set_loop(bool loop);
    bool get_playOnAwake();
    float get_maxDistance();
    // Raised to at least the minimum distance by the engine.
    void set_maxDistance(float distance);

    static void DescribeClass(ambrel::ClassBuilder<AudioSource>& c);
};

void DescribeAudioClasses(ambrel::ImageBuilder& image);
} // namespace VeltoEngine
