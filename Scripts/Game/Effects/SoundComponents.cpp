/*
 * Plays sounds from components, some together with legacy animations or texture frames.
 * ManagedSound owns no voice: it finds a shared audio source by name below a tagged root object
 * and passes its calls on to it. The others use a source on their own object or one set in a
 * field, and QuadFrameAnimator also asks the live SoundPlayer to play by id. Most missing parts
 * raise NullReferenceException with the component's name, partly through the two helpers at the
 * top.
 */
#include "Scripts/Game/Effects/SoundComponents.h"

#include "Platform/corlib/Coroutine.h"
#include "Scripts/Game/Effects/OffsetScrollers.h"
#include "Scripts/Game/Effects/SoundPlayer.h"
#include "Scripts/Game/Flow/GameStatus.h"
#include "Scripts/Game/Flow/ObjectLookup.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/Game/Menus/SmallScreens.h"
#include "Scripts/VeltoEngine/Animation.h"
#include "Scripts/VeltoEngine/Debug.h"
#include "Scripts/VeltoEngine/MarkerAttributes.h"
#include "Scripts/VeltoEngine/Random.h"
#include "Scripts/VeltoEngine/Time.h"
#include "Scripts/VeltoEngine/Transform.h"

namespace tovanix
{
namespace
{
constexpr uint32_t kSoundRunTime = ambrel::kFieldPrivate | ambrel::kFieldNotSerialized;

// Hands the checked source back so that a caller can chain its call; who only names the component
// in the message.
Ref<VeltoEngine::AudioSource> SoundRequire(Ref<VeltoEngine::AudioSource> source, const char* who)
{
    if (!VeltoEngine::Object::Exists(source))
        Raise<System::NullReferenceException>((std::string(who) + ": no audio source").c_str());
    return source;
}

Ref<VeltoEngine::Animation> SoundAnimationOf(Ref<VeltoEngine::Component> owner, const char* who)
{
    Ref<VeltoEngine::Animation> animation = owner->GetComponent<VeltoEngine::Animation>();
    if (!VeltoEngine::Object::Exists(animation))
        Raise<System::NullReferenceException>((std::string(who) + ": no legacy animation").c_str());
    return animation;
}
} // namespace

// ---- ManagedSound ----

std::string ManagedSound::ChildNameOf(const std::string& path)
{
    // The folder part goes first, so that a dot in a folder name is not taken for an extension:
    // "Sounds/v1.2/click" gives "click". Only the last extension is cut, so "ui/click.v2.wav"
    // gives "click.v2".
    const size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos)
        name.resize(dot);
    return name;
}

void ManagedSound::Awake()
{
    // A source of its own would be a second, unshared voice for this sound.
    if (VeltoEngine::Object::Exists(GetComponent<VeltoEngine::AudioSource>()))
        VeltoEngine::Debug::LogAsErrorWithContext(
            Ref<System::Object>(
                Text(Utf8(get_gameObject()->get_name()) + ": a managed sound plays a shared source, not its own")),
            Ref<VeltoEngine::Object>(this));
    // Runs even after the error above: the sound still goes through the shared source.
    Resolve();
}

void ManagedSound::Resolve()
{
    const std::string childName = ChildNameOf(Utf8(soundPath));
    Ref<VeltoEngine::GameObject> root = ObjectLookup::RequireObjectWithTag(Text(kSoundRootTag));
    // The source must be stored before Play is called below. Play calls Resolve whenever the
    // source is missing, so the two would otherwise call each other without end.
    source = Cast<VeltoEngine::AudioSource>(ObjectLookup::RequireComponentInChild(
        root->get_transform(), Text(childName), TypeOf<VeltoEngine::AudioSource>()));
    if (autoPlay)
        Play();
}

Ref<VeltoEngine::AudioSource> ManagedSound::ResolvedSource()
{
    if (!VeltoEngine::Object::Exists(source))
        Raise<System::NullReferenceException>("ManagedSound: no source has been resolved");
    return source;
}

void ManagedSound::Play()
{
    // Covers a call made before Awake, and a source that has gone since it was found.
    if (!VeltoEngine::Object::Exists(source))
        Resolve();
    // Resolve may have played it already (autoPlay); playing again restarts
    // it, as a second Play would.
    ResolvedSource()->PlayNow();
}

void ManagedSound::Stop()
{
    // With autoPlay set, this Resolve starts the sound and the line below stops it at once.
    if (!VeltoEngine::Object::Exists(source))
        Resolve();
    ResolvedSource()->Stop();
}

// Unlike Play and Stop, the property methods do not look the source up: they raise if it has not
// been resolved yet or no longer exists.
float ManagedSound::get_volume()
{
    return ResolvedSource()->get_volume();
}

void ManagedSound::set_volume(float volume)
{
    // Changes the shared source itself, so other managed sounds whose path ends in the same name
    // get this volume too. The same goes for maxDistance.
    ResolvedSource()->set_volume(volume);
}

float ManagedSound::get_maxDistance()
{
    return ResolvedSource()->get_maxDistance();
}

void ManagedSound::set_maxDistance(float distance)
{
    ResolvedSource()->set_maxDistance(distance);
}

bool ManagedSound::get_isPlaying()
{
    // Tells whether the shared source is playing, which may be because another component started
    // it.
    return ResolvedSource()->get_isPlaying();
}

void ManagedSound::DescribeClass(ambrel::ClassBuilder<ManagedSound>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>()
        .AttributeWith<VeltoEngine::ComponentMenuPath>(VeltoEngine::NewComponentMenuPath<"Audio/Managed sound">)
        .VELTO_FIELD(ManagedSound, soundPath)
        .VELTO_FIELD(ManagedSound, autoPlay)
        .VELTO_FIELD(ManagedSound, source, kSoundRunTime)
        .VELTO_METHOD(ManagedSound, Play)
        .MethodAttributeWith<VeltoEngine::ContextMenu>(VeltoEngine::NewContextMenu<"Play">)
        .VELTO_METHOD(ManagedSound, Stop)
        .MethodAttributeWith<VeltoEngine::ContextMenu>(VeltoEngine::NewContextMenu<"Stop">)
        .VELTO_METHOD(ManagedSound, get_Source)
        .VELTO_METHOD(ManagedSound, get_volume)
        .VELTO_METHOD(ManagedSound, set_volume)
        .VELTO_METHOD(ManagedSound, get_maxDistance)
        .VELTO_METHOD(ManagedSound, set_maxDistance)
        .VELTO_METHOD(ManagedSound, get_isPlaying);
}

// ---- DJ ----

void DJ::Start()
{
    // The upper bound is excluded: three clips give index 0, 1 or 2. The list must hold at least
    // one clip.
    const int32_t index = VeltoEngine::Random::RangeInt(0, clips->Count());
    Ref<VeltoEngine::AudioClip> clip = (*clips)[index];
    AudioClipUtil::PlayClip(SoundRequire(GetComponent<VeltoEngine::AudioSource>(), "DJ"), clip);
}

void DJ::DescribeClass(ambrel::ClassBuilder<DJ>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>()
        .AttributeWith<VeltoEngine::ComponentMenuPath>(VeltoEngine::NewComponentMenuPath<"Scripts/Sound/DJ">)
        .VELTO_FIELD(DJ, clips);
}

// ---- GrandparentAnimationTrigger ----

void GrandparentAnimationTrigger::Trigger()
{
    Ref<VeltoEngine::Transform> parent = get_transform()->get_parent();
    // The parent is tested first, because the second test calls a method on it.
    if (!VeltoEngine::Object::Exists(parent) || !VeltoEngine::Object::Exists(parent->get_parent()))
        Raise<System::NullReferenceException>("GrandparentAnimationTrigger: the object has no grandparent");
    // The animation starts before the source is checked, so a missing source raises with the
    // animation already playing, while a missing animation raises before any sound.
    SoundAnimationOf(parent->get_parent(), "GrandparentAnimationTrigger")->PlayByName(Text(kClip));
    SoundRequire(source, "GrandparentAnimationTrigger")->PlayNow();
}

void GrandparentAnimationTrigger::DescribeClass(ambrel::ClassBuilder<GrandparentAnimationTrigger>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(GrandparentAnimationTrigger, source)
        .VELTO_METHOD(GrandparentAnimationTrigger, Trigger);
}

// ---- AudioClipUtil ----

void AudioClipUtil::PlayClip(Ref<VeltoEngine::AudioSource> source, Ref<VeltoEngine::AudioClip> clip)
{
    // The clip stays set on the source, so a later PlayNow on it repeats this clip. The check here
    // also covers the call below.
    SoundRequire(source, "AudioClipUtil")->set_clip(clip);
    source->PlayNow();
}

// The Ref parameters are taken by value, so the coroutine keeps its own copies of them between
// frames; references could outlive what they point to.
Ref<System::Collections::IEnumerator> AudioClipUtil::PlayAndFadeOut(Ref<VeltoEngine::AudioSource> source,
                                                                    Ref<VeltoEngine::AudioClip> clip,
                                                                    Ref<System::Action<>> onDone, float duration)
{
    PlayClip(source, clip);
    // Taken once, before the loop, so that the volume falls by equal amounts over time. Using the
    // current volume in the step would make the fade slow down and never quite reach zero.
    const float startVolume = source->get_volume();
    while (source->get_volume() > 0.0f)
    {
        // From volume 0.8 with a duration of 2 seconds, a frame of 0.1 seconds takes off 0.04, so
        // silence comes after about 20 frames. A frame with a zero delta changes nothing and just
        // waits.
        source->set_volume(source->get_volume() - VeltoEngine::Time::get_deltaTime() * startVolume / duration);
        co_yield nullptr;
    }
    // Reached at once if the source was silent to begin with. The source is left at zero volume
    // and is not stopped, so whoever uses it next has to set the volume.
    if (onDone.GetObject() != nullptr)
        onDone->Invoke();
}

void AudioClipUtil::DescribeClass(ambrel::ClassBuilder<AudioClipUtil>& c)
{
    // These are called without an instance, so they are registered as static.
    constexpr uint32_t kStatic = ambrel::kMethodPublic | ambrel::kMethodStatic;
    c.VELTO_METHOD(AudioClipUtil, PlayClip, kStatic).VELTO_METHOD(AudioClipUtil, PlayAndFadeOut, kStatic);
}

// ---- QuadFrameAnimator ----

void QuadFrameAnimator::Ctor()
{
    textureProperty = Text(kMainTextureProperty);
}

void QuadFrameAnimator::OnEnable()
{
    // Created once and kept, so that OnDisable removes the same handler that was added here,
    // however often the component is switched on and off.
    if (pauseHandler.GetObject() == nullptr)
        pauseHandler = System::Action<bool>::Create<&QuadFrameAnimator::OnPauseChanged>(Ref<QuadFrameAnimator>(this));
    // One handler serves both events, so a visible hint freezes the animation just as a pause
    // does.
    GameStatus::add_PauseChanged(pauseHandler);
    HintScreen::add_HintVisible(pauseHandler);
}

// Undoes both subscriptions; without this the events would go on calling a disabled component.
void QuadFrameAnimator::OnDisable()
{
    GameStatus::remove_PauseChanged(pauseHandler);
    HintScreen::remove_HintVisible(pauseHandler);
}

// The renderer is required but the sound is optional: with no source the frame changes silently,
// even when withSound is true.
void QuadFrameAnimator::ShowFrame(float x, float y, bool withSound)
{
    if (!VeltoEngine::Object::Exists(renderer))
        Raise<System::NullReferenceException>("QuadFrameAnimator: no renderer");
    renderer->get_material()->SetTextureOffset(textureProperty, VeltoEngine::Vector2(x, y));
    if (!withSound || !VeltoEngine::Object::Exists(source))
        return;
    // A new pitch is drawn for each play, and set before the sound starts so that it applies from
    // the beginning.
    source->set_pitch(VeltoEngine::Random::Range(pitchMin, pitchMax));
    source->PlayNow();
}

void QuadFrameAnimator::SpawnWithSound()
{
    // The copy is made before the sound player is looked up, so it stays in the scene even if the
    // call then raises.
    VeltoEngine::Object::InstantiateCopy(spawnPrefab);
    Ref<SoundPlayer> player = SoundPlayer::get_Instance();
    if (!VeltoEngine::Object::Exists(player))
        Raise<System::NullReferenceException>("QuadFrameAnimator: no live sound player");
    player->Play(soundId);
}

// Freezes the states by setting their speed to 0 instead of stopping the animation, so each keeps
// its position. The object must carry a legacy animation, or the event call raises.
void QuadFrameAnimator::OnPauseChanged(bool paused)
{
    Ref<VeltoEngine::Animation> animation = SoundAnimationOf(Ref<VeltoEngine::Component>(this), "QuadFrameAnimator");
    const int32_t count = animation->GetStateCount();
    for (int32_t i = 0; i < count; ++i)
    {
        Ref<VeltoEngine::AnimationState> state = animation->GetStateAtIndex(i);
        if (paused)
        {
            // One saved speed for every state: the last one visited wins.
            savedSpeed = state->get_speed();
            state->set_speed(0.0f);
        }
        else
            state->set_speed(savedSpeed);
    }
}

void QuadFrameAnimator::DescribeClass(ambrel::ClassBuilder<QuadFrameAnimator>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>()
        .Constructor<&QuadFrameAnimator::Ctor>()
        .VELTO_FIELD(QuadFrameAnimator, textureProperty)
        .VELTO_FIELD(QuadFrameAnimator, renderer)
        .VELTO_FIELD(QuadFrameAnimator, spawnPrefab)
        .VELTO_FIELD(QuadFrameAnimator, source)
        .VELTO_FIELD(QuadFrameAnimator, pitchMin)
        .VELTO_FIELD(QuadFrameAnimator, pitchMax)
        .VELTO_FIELD(QuadFrameAnimator, soundId)
        .VELTO_FIELD(QuadFrameAnimator, savedSpeed, kSoundRunTime)
        .VELTO_FIELD(QuadFrameAnimator, pauseHandler, kSoundRunTime)
        .VELTO_METHOD(QuadFrameAnimator, ShowFrame0)
        .VELTO_METHOD(QuadFrameAnimator, ShowFrame1)
        .VELTO_METHOD(QuadFrameAnimator, ShowFrame2)
        .VELTO_METHOD(QuadFrameAnimator, ShowFrame3)
        .VELTO_METHOD(QuadFrameAnimator, SpawnWithSound)
        .VELTO_METHOD(QuadFrameAnimator, OnPauseChanged);
}
} // namespace tovanix
