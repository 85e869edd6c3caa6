/*
 * Checks script components that play sound, fade it, or tie it to animations and effects, against
 * engine objects built by hand for each test. The fixture's helpers build native objects and hand
 * back script wrappers where a script field needs one, so a test can set state on one side and
 * read the result on the other. Nothing here waits for real time: fades advance by calling
 * MoveNext, and pauses arrive by raising the game's events directly. Components that read their
 * fields on waking are added to a deactivated object, filled in, and then activated.
 */
#include <gtest/gtest.h>

#include <string>

#include "Platform/corlib/Delegate.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/RecordingGfxDevice.h"
#include "Runtime/Mono/ScriptWrapper.h"
#include "Runtime/animation/Animation.h"
#include "Runtime/animation/AnimationClip.h"
#include "Runtime/animation/AnimationState.h"
#include "Runtime/objects/TagManager.h"
#include "Runtime/objects/Tests/ObjectTestEnvironment.h"
#include "Runtime/particles/ParticleEmitter.h"
#include "Runtime/renderers/MeshRenderer.h"
#include "Runtime/shaders/Material.h"
#include "Scripts/Game/Effects/ParticleEffects.h"
#include "Scripts/Game/Effects/SoundComponents.h"
#include "Scripts/Game/Flow/GameStatus.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/Game/Menus/SmallScreens.h"
#include "Scripts/Game/Tests/Effects/SoundFixture.h"
#include "Scripts/Game/Tests/Flow/BattleFixture.h"
#include "Scripts/VeltoEngine/MarkerAttributes.h"

namespace GameTests
{
namespace
{
using tovanix::ManagedSound;
using tovanix::Text;
using Lines = std::vector<std::string>;

// Adds to the sound fixture a recording graphics device, the tag of the sound root, and ownership
// of the animation clips the tests create.
class SoundComponentsTest : public SoundFixture
{
protected:
    void SetUp() override
    {
        SoundFixture::SetUp();
        // The device is a member of the fixture, so the global pointer set here must be cleared in
        // TearDown before the fixture goes away.
        SetCurrentGfxDevice(&m_Device);
        static bool s_Tagged = false;
        // The flag is static, so the tag is registered once per process, however many tests run.
        if (!s_Tagged)
        {
            s_Tagged = true;
            TagManagerInstance()->RegisterTag(TagManager::kFirstGameTag + 211, ManagedSound::kSoundRootTag);
        }
        // The call log is shared between tests. TwoPhaseFinish compares the whole log, so entries
        // left by an earlier test would make it fail.
        Calls().clear();
    }
    void TearDown() override
    {
        SoundFixture::TearDown();
        // Animation components hold plain pointers to these clips, so the clips go only after the
        // base fixture has torn down.
        for (::AnimationClip* clip : m_AnimationClips)
            DestroyObject(clip);
        m_AnimationClips.clear();
        SetCurrentGfxDevice(nullptr);
    }

    static Ref<VeltoEngine::GameObject> Script(GameObject* object)
    {
        return Ref<VeltoEngine::GameObject>::FromObject(ScriptWrapperOf(object));
    }
    // The tagged sound root with a child carrying a source of the clip.
    GameObject* MakeRoot()
    {
        GameObject* root = MakeObject("Sounds");
        Script(root)->set_tag(Text(ManagedSound::kSoundRootTag));
        return root;
    }
    // The child and its clip share one name, and the child's name is what a ManagedSound path must
    // match. Passing false to SetParent keeps the child's local transform instead of its world
    // position.
    Ref<VeltoEngine::AudioSource> AddSharedSource(GameObject* root, const char* name)
    {
        GameObject* child = MakeObject(name);
        Script(child)->get_transform()->SetParent(Script(root)->get_transform(), false);
        return AddSource(child, MakeClip(name, 2.0f));
    }
    Ref<VeltoEngine::Renderer> AddRenderer(GameObject* object)
    {
        auto* renderer = NewTestObject<MeshRenderer>();
        // The material has no shader. It is there so that the renderer has one whose main texture
        // offset can be read and written.
        object->AddComponentInternal(renderer);
        ::Material* material = ::Material::CreateWithShader(nullptr, 0);
        renderer->SetMaterialCount(1);
        renderer->SetMaterialAt(material->GetInstanceID(), 0);
        return Ref<VeltoEngine::Renderer>::FromObject(ScriptWrapperOf(renderer));
    }
    // Legacy clips of one second each, with the given speeds.
    ::Animation* AddAnimation(GameObject* object, std::initializer_list<std::pair<const char*, float>> clips)
    {
        auto* animation = NewTestObject<::Animation>();
        // Without this the animation could start by itself and the states would no longer be only
        // what the test set.
        animation->m_PlayAutomatically = false;
        for (const auto& [name, speed] : clips)
        {
            ::AnimationClip* clip = NewTestObject<::AnimationClip>();
            clip->SetName(name);
            clip->SetLegacy(true);
            ::AnimationCurve curve;
            // The keys at 0 and 1 give the clip its length of one second; the animated property
            // itself is not checked.
            curve.InsertKey(Keyframe(0.0f, 0.0f));
            curve.InsertKey(Keyframe(1.0f, 1.0f));
            clip->AddFloatCurve(curve, "", GameObject::GetClassInfoStatic(), "m_IsActive");
            clip->OnLoaded(0);
            animation->m_Animations.push_back(clip);
            m_AnimationClips.push_back(clip);
        }
        object->AddComponentInternal(animation);
        animation->OnLoaded(0);
        // Speeds belong to the states, not the clips, so they are set in a second pass once the
        // component has its clips and is loaded. GetState is used unchecked, so a name must match
        // a clip added above.
        for (const auto& [name, speed] : clips)
            animation->GetState(name)->SetSpeed(speed);
        return animation;
    }

    RecordingGfxDevice m_Device;
    std::vector<::AnimationClip*> m_AnimationClips;
};

TEST_F(SoundComponentsTest, ManagedSoundsNamingOneChildShareItsSourceAndFindANewOneAfterItIsDestroyed)
{
    GameObject* root = MakeRoot();
    Ref<VeltoEngine::AudioSource> shared = AddSharedSource(root, "Explosion");
    GameObject* first = MakeObject("First");
    // Deactivated first, so that the sound wakes only at Activate, when its path is already set.
    first->Deactivate(0);
    Ref<ManagedSound> pathed = Add<ManagedSound>(first);
    // Folder and extension play no part in the match: this path and the bare "Explosion" below
    // both lead to the child "Explosion".
    pathed->soundPath = Text("Sounds/Effects/Explosion.wav");
    GameObject* second = MakeObject("Second");
    second->Deactivate(0);
    Ref<ManagedSound> bare = Add<ManagedSound>(second);
    bare->soundPath = Text("Explosion");
    first->Activate();
    second->Activate();
    EXPECT_EQ(pathed->get_Source().GetObject(), shared.GetObject());
    EXPECT_EQ(bare->get_Source().GetObject(), shared.GetObject());

    // The editor's entries reach the same source by their labels.
    ASSERT_TRUE(VeltoEngine::RunContextMenu(Ref<System::Object>(pathed), "Play"));
    EXPECT_TRUE(bare->get_isPlaying());
    ASSERT_TRUE(VeltoEngine::RunContextMenu(Ref<System::Object>(bare), "Stop"));
    EXPECT_FALSE(pathed->get_isPlaying()); // one stop silences every user of the source
    pathed->Play();
    EXPECT_TRUE(bare->get_isPlaying());
    bare->Stop();
    EXPECT_FALSE(pathed->get_isPlaying());

    // The whole child goes, not just its source, so both sounds are left with a dead reference.
    // The next Play has to look the name up again and finds the new child.
    DestroyScriptTestObject(NativeOf(shared->get_gameObject()));
    Ref<VeltoEngine::AudioSource> replacement = AddSharedSource(root, "Explosion");
    pathed->Play();
    EXPECT_EQ(pathed->get_Source().GetObject(), replacement.GetObject());
    EXPECT_TRUE(replacement->get_isPlaying());

    Ref<ManagedSound> missing = Add<ManagedSound>(MakeObject("Third")); // woken at once: no path
    missing->soundPath = Text("Music/Missing.ogg");
    EXPECT_EQ(RaisedClassName([&] { missing->Resolve(); }), "NullReferenceException");
    EXPECT_FALSE(VeltoEngine::Object::Exists(missing->get_Source()));
    EXPECT_EQ(RaisedClassName([&] { missing->get_volume(); }), "NullReferenceException");
}

TEST_F(SoundComponentsTest, PlayAndFadeOutLowersTheVolumeOverFrameTimeThenReports)
{
    GameObject* object = MakeObject("Fading");
    Ref<VeltoEngine::AudioSource> source = AddSource(object, MakeClip("Long", 4.0f));
    static int32_t s_Done = 0;
    // A static outlives the test body, so it is reset in case the test runs more than once in a
    // process.
    s_Done = 0;
    Ref<System::Action<>> done = System::Action<>::FromLambda([] { ++s_Done; });
    SetFrameDelta(kStep);
    Ref<System::Collections::IEnumerator> fade =
        tovanix::AudioClipUtil::PlayAndFadeOut(source, ScriptClip(m_Clips[0]), done, 2.0f);
    int32_t steps = 0;
    for (; steps < 8; ++steps)
        ASSERT_TRUE(fade->MoveNext());
    // Eight steps took off half the volume, so one step lowers it by 1/16, which is 0.125 s of the
    // 2 s fade.
    EXPECT_NEAR(source->get_volume(), 0.5f, 1e-5f); // 1 s of the 2 s fade
    EXPECT_TRUE(source->get_isPlaying());
    while (fade->MoveNext())
        ++steps;
    // Eight steps from the first loop plus eight here make 16; the 17th MoveNext returns false and
    // is the one that calls the callback.
    EXPECT_EQ(steps, 16); // the step after the one that reached 0 reports
    EXPECT_EQ(s_Done, 1);

    // Starting from silence there is nothing to fade, so the first MoveNext already ends the
    // routine and reports, raising the count from 1 to 2.
    source->set_volume(0.0f);
    Ref<System::Collections::IEnumerator> silent =
        tovanix::AudioClipUtil::PlayAndFadeOut(source, ScriptClip(m_Clips[0]), done, 2.0f);
    EXPECT_FALSE(silent->MoveNext());
    EXPECT_EQ(s_Done, 2);
}

TEST_F(SoundComponentsTest, QuadFramesMoveTheOffsetPlayOnlyTheirSoundsAndFreezeTheAnimationOnPause)
{
    GameObject* object = MakeObject("Quad");
    object->Deactivate(0);
    ::Animation* animation = AddAnimation(object, {{"Walk", 1.0f}, {"Run", 2.0f}});
    Ref<tovanix::QuadFrameAnimator> quad = Add<tovanix::QuadFrameAnimator>(object);
    object->Activate();
    quad->renderer = AddRenderer(object);
    quad->source = AddSource(MakeObject("Steps"), MakeClip("Step", 1.0f));
    // Frame 3 comes first because it must leave the source silent; after frame 2 the source is
    // already playing and the check would prove nothing.
    quad->ShowFrame3();
    VeltoEngine::Vector2 offset = quad->renderer->get_material()->get_mainTextureOffset();
    EXPECT_EQ(offset.x, 0.5f);
    EXPECT_EQ(offset.y, 0.5f);
    EXPECT_FALSE(quad->source->get_isPlaying());
    quad->ShowFrame2();
    offset = quad->renderer->get_material()->get_mainTextureOffset();
    EXPECT_EQ(offset.x, 0.0f);
    EXPECT_EQ(offset.y, 0.5f);
    EXPECT_TRUE(quad->source->get_isPlaying());

    // A resume alone gives every state the default saved speed.
    Statics<tovanix::HintScreen>().HintVisible->Invoke(false);
    EXPECT_EQ(animation->GetState("Walk")->GetSpeed(), 1.0f);
    EXPECT_EQ(animation->GetState("Run")->GetSpeed(), 1.0f);
    // The resume above levelled both states to 1, so they are made to differ again; otherwise the
    // pause could not show whose speed is kept.
    animation->GetState("Run")->SetSpeed(2.0f);
    // Pause keeps one speed for all, the last state's (states are visited
    // by name descending: "Run" at 2 comes last), and resume gives it back.
    tovanix::GameStatus::RaisePauseChanged(true);
    EXPECT_EQ(animation->GetState("Walk")->GetSpeed(), 0.0f);
    EXPECT_EQ(animation->GetState("Run")->GetSpeed(), 0.0f);
    tovanix::GameStatus::RaisePauseChanged(false);
    EXPECT_EQ(animation->GetState("Walk")->GetSpeed(), 2.0f);
    EXPECT_EQ(animation->GetState("Run")->GetSpeed(), 2.0f);
    const float last = 2.0f;

    // Disabled, it no longer listens.
    quad->set_enabled(false);
    // A listening animator would set the speeds to 0 here, as in the pause above; the speed
    // staying at 2 shows it has unsubscribed.
    tovanix::GameStatus::RaisePauseChanged(true);
    EXPECT_EQ(animation->GetState("Walk")->GetSpeed(), last);
}

TEST_F(SoundComponentsTest, TwoPhaseFinishSwapsEmittersAndRenderersAndPlaysItsSound)
{
    // The double stands in for the game's sound player and writes what it is asked to play into
    // Calls().
    Add<SoundDouble>(MakeObject("SoundPlayer"));
    GameObject* object = MakeObject("TwoPhase");
    Ref<tovanix::TwoPhaseEffect> effect = Add<tovanix::TwoPhaseEffect>(object);
    effect->source = AddSource(object, MakeClip("Hum", 2.0f));
    // Started beforehand, so that the later check that it is silent can only pass if Finish
    // stopped it.
    effect->source->PlayNow();
    auto emitterOn = [&](const char* name, bool emit)
    {
        GameObject* holder = MakeObject(name);
        auto* emitter = NewTestObject<EllipsoidParticleEmitter>();
        // The flag is set before the emitter is attached and loaded, so each emitter begins in the
        // state opposite to the one Finish must leave it in.
        emitter->m_Emit = emit;
        holder->AddComponentInternal(emitter);
        emitter->OnLoaded(0);
        return emitter;
    };
    ::ParticleEmitter* running = emitterOn("Running", true);
    ::ParticleEmitter* after = emitterOn("After", false);
    effect->emitters = Array<VeltoEngine::ParticleEmitter>::New(1);
    (*effect->emitters)[0] = Ref<VeltoEngine::ParticleEmitter>::FromObject(ScriptWrapperOf(running));
    effect->emittersAfter = Array<VeltoEngine::ParticleEmitter>::New(1);
    (*effect->emittersAfter)[0] = Ref<VeltoEngine::ParticleEmitter>::FromObject(ScriptWrapperOf(after));
    Ref<VeltoEngine::Renderer> shown = AddRenderer(MakeObject("Shown"));
    Ref<VeltoEngine::Renderer> hidden = AddRenderer(MakeObject("Hidden"));
    // Renderers start enabled, so the one to be shown is switched off first; both then have to
    // change for the checks to pass.
    shown->set_enabled(false);
    effect->renderersShow = Array<VeltoEngine::Renderer>::New(1);
    (*effect->renderersShow)[0] = shown;
    effect->renderersHide = Array<VeltoEngine::Renderer>::New(1);
    (*effect->renderersHide)[0] = hidden;

    effect->Finish();
    EXPECT_FALSE(effect->source->get_isPlaying());
    EXPECT_EQ(Calls(), Lines({"Sound.Play 47"}));
    EXPECT_FALSE(running->GetEmit());
    EXPECT_TRUE(after->GetEmit());
    EXPECT_TRUE(shown->get_enabled());
    EXPECT_FALSE(hidden->get_enabled());
}
} // namespace
} // namespace GameTests
