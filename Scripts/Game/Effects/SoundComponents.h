#pragma once
// Sounds on scene objects outside the sound player: a source shared under
// the scene's sound root, found by a path-like name (ManagedSound); a random
// clip to start the scene with (DJ); a grandparent's clip played with a
// sound (GrandparentAnimationTrigger); clip helpers, one of which fades the
// source out over frame time (AudioClipUtil). The flip-book of a 2 x 2 atlas
// driven by animation events, with step sounds and a spawn, that freezes its
// animation while the game or the in-game menu halts play
// (QuadFrameAnimator). Main thread only.
#include <cstdint>
#include <string>

#include "Platform/ambrel/Script.h"
#include "Platform/corlib/Delegate.h"
#include "Scripts/VeltoEngine/Audio.h"
#include "Scripts/VeltoEngine/GameObject.h"
#include "Scripts/VeltoEngine/MonoBehaviour.h"
#include "Scripts/VeltoEngine/Renderer.h"

namespace tovanix
{
class ManagedSound : public VeltoEngine::MonoBehaviour
{
public:
    // The tag of the object whose children carry the shared sources.
    static constexpr const char* kSoundRootTag = "SoundRoot";

    Ref<System::String> soundPath;
    bool autoPlay = false;
    Ref<VeltoEngine::AudioSource> source;

    void Awake();
    // Finds the source (raising when the root or the child is missing) and
    // plays it when autoPlay is set.
    void Resolve();
    // Both look the source up again first when it has been destroyed.
    void Play();
    void Stop();
    Ref<VeltoEngine::AudioSource> get_Source() { return source; }
    // These raise NullReferenceException while no source is resolved.
    float get_volume();
    void set_volume(float volume);
    float get_maxDistance();
    void set_maxDistance(float distance);
    bool get_isPlaying();

    // The name of the root's child that a sound path names: its file name
    // without directories or extension.
    static std::string ChildNameOf(const std::string& path);

    static void DescribeClass(ambrel::ClassBuilder<ManagedSound>& c);

private:
    Ref<VeltoEngine::AudioSource> ResolvedSource();
};

class DJ : public VeltoEngine::MonoBehaviour
{
public:
    Ref<Array<VeltoEngine::AudioClip>> clips;

    void Start();

    static void DescribeClass(ambrel::ClassBuilder<DJ>& c);
};

class GrandparentAnimationTrigger : public VeltoEngine::MonoBehaviour
{
public:
    static constexpr const char* kClip = "Trigger";

    Ref<VeltoEngine::AudioSource> source;

    void Trigger();

    static void DescribeClass(ambrel::ClassBuilder<GrandparentAnimationTrigger>& c);
};

class AudioClipUtil : public System::Object
{
public:
    static void PlayClip(Ref<VeltoEngine::AudioSource> source, Ref<VeltoEngine::AudioClip> clip);
    // Plays the clip and lowers the volume linearly to 0 over duration
    // seconds of frame time, one step per frame from its first; then calls
    // onDone (when given). A start volume of 0 calls it on the first step.
    static Ref<System::Collections::IEnumerator> PlayAndFadeOut(Ref<VeltoEngine::AudioSource> source,
                                                                Ref<VeltoEngine::AudioClip> clip,
                                                                Ref<System::Action<>> onDone, float duration);

    static void DescribeClass(ambrel::ClassBuilder<AudioClipUtil>& c);
};

class QuadFrameAnimator : public VeltoEngine::MonoBehaviour
{
public:
    Ref<System::String> textureProperty;
    Ref<VeltoEngine::Renderer> renderer;
    Ref<VeltoEngine::GameObject> spawnPrefab;
    Ref<VeltoEngine::AudioSource> source;
    float pitchMin = 0.5f;
    float pitchMax = 1.0f;
    int32_t soundId = 0;
    float savedSpeed = 1.0f;
    // The one handler given to both pause events, so it can be taken off.
    Ref<System::Action<bool>> pauseHandler;

    void Ctor();
    void OnEnable();
    void OnDisable();
    void ShowFrame0() { ShowFrame(0.0f, 0.0f, true); }
    void ShowFrame1() { ShowFrame(0.5f, 0.0f, true); }
    void ShowFrame2() { ShowFrame(0.0f, 0.5f, true); }
    void ShowFrame3() { ShowFrame(0.5f, 0.5f, false); }
    void SpawnWithSound();
    void OnPauseChanged(bool paused);

    static void DescribeClass(ambrel::ClassBuilder<QuadFrameAnimator>& c);

private:
    void ShowFrame(float x, float y, bool withSound);
};
} // namespace tovanix
