/*
 * Implements a test world whose clock, frame number and pressed keys are set by the test instead
 * of by the engine. The values live at file scope because the script internal calls are bound to
 * plain functions that have no fixture to read from; SetUp resets them and binds those functions.
 * Probe scripts append text to the shared Calls() list, which the tests compare. The remaining
 * helpers build renderer, mesh, emitter and animation objects with automatic behaviour turned off,
 * so that what happens comes from the component under test.
 */
#include "Scripts/Game/Tests/Effects/EffectComponentsFixture.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Mono/ScriptWrapper.h"
#include "Runtime/animation/Animation.h"
#include "Runtime/animation/AnimationClip.h"
#include "Runtime/objects/Tests/ObjectTestEnvironment.h"
#include "Runtime/particles/ParticleEmitter.h"
#include "Runtime/renderers/MeshRenderer.h"
#include "Runtime/shaders/Material.h"
#include "Scripts/Game/Tests/Flow/BattleFixture.h"

namespace GameTests
{
namespace
{
// Read by the bound get_time call, and changed only by SetUp, SetEngineTime and AdvanceFrame.
float s_EffectComponentsTime = 0.0f;
// Only labels records. Neither AdvanceFrame nor the engine clock moves it; a test changes it
// through ProbeFrame().
int32_t s_EffectComponentsFrame = 0;

float EffectComponentsTime()
{
    return s_EffectComponentsTime;
}

// Time.timeScale follows the frame time's scale.
float EffectComponentsTimeScale()
{
    return Natives().timeScale;
}

std::vector<int32_t>& EffectComponentsKeys()
{
    static std::vector<int32_t> s_Keys;
    return s_Keys;
}

// A key counts as down for as long as it stays in the list. AdvanceFrame does not clear it, so a
// test that wants a single-frame press must remove the key itself.
int32_t EffectComponentsKeyDown(int32_t key)
{
    const std::vector<int32_t>& keys = EffectComponentsKeys();
    return std::find(keys.begin(), keys.end(), key) != keys.end() ? 1 : 0;
}

std::string EffectProbeTag()
{
    return "@" + std::to_string(s_EffectComponentsFrame);
}

const TestClassRegistration s_EffectComponentsEngineClasses(
    []
    {
        RegisterAnimationClasses();
        RegisterLegacyParticleClasses();
    });

// The constant exists so that its initialiser adds the two script classes before any test runs.
const bool s_EffectComponentsClasses = AddTestClasses(
    [](ambrel::ImageBuilder& image)
    {
        image.Add<EffectProbe>("GameTests", "EffectProbe");
        image.Add<EffectPoolRecorder>("GameTests", "EffectPoolRecorder");
    });
} // namespace

void EffectProbe::OnPlain()
{
    Calls().push_back("Plain" + EffectProbeTag());
}

void EffectProbe::OnInt(int32_t value)
{
    Calls().push_back("Int " + std::to_string(value) + EffectProbeTag());
}

// With {1, 2} in frame 31 this records "Array 1,2@31"; an empty array gives "Array @31".
void EffectProbe::OnArray(Ref<Array<int32_t>> values)
{
    std::string text = "Array ";
    for (int32_t i = 0; i < values->Count(); ++i)
        text += (i > 0 ? "," : "") + std::to_string((*values)[i]);
    Calls().push_back(text + EffectProbeTag());
}

void EffectProbe::OnTransitionFinished()
{
    Calls().push_back("Finished" + EffectProbeTag());
}

// The names registered here are the ones that the tests put into their message steps.
void EffectProbe::DescribeClass(ambrel::ClassBuilder<EffectProbe>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_METHOD(EffectProbe, OnPlain)
        .VELTO_METHOD(EffectProbe, OnInt)
        .VELTO_METHOD(EffectProbe, OnArray)
        .VELTO_METHOD(EffectProbe, OnTransitionFinished);
}

// Records the request without calling the base class, so no effect is played.
void EffectPoolRecorder::PlayAt(int32_t effectId, VeltoEngine::Vector3 position)
{
    char text[96];
    std::snprintf(text, sizeof(text), "Fx %d %.2f,%.2f,%.2f", effectId, position.x, position.y, position.z);
    Calls().push_back(text);
}

void EffectPoolRecorder::DescribeClass(ambrel::ClassBuilder<EffectPoolRecorder>& c)
{
    c.Parent<tovanix::FxManager>();
}

void EffectComponentsFixture::SetUp()
{
    MeshEffectsFixture::SetUp();
    // Material colours and texture offsets are kept by property name.
    if (!IsPropertyNameTableCreated())
        InitPropertyNameTable();
    ambrel::AddInternalCall("VeltoEngine.Time::get_time", &EffectComponentsTime);
    ambrel::AddInternalCall("VeltoEngine.Time::get_timeScale", &EffectComponentsTimeScale);
    ambrel::AddInternalCall("VeltoEngine.Input::GetKeyDownInt", &EffectComponentsKeyDown);
    EffectComponentsKeys().clear();
    // A test that adds no EffectPoolRecorder starts without a pool instance, whatever the test
    // before it left behind.
    Statics<tovanix::FxManager>().Instance = nullptr;
    s_EffectComponentsTime = 0.0f;
    s_EffectComponentsFrame = 0;
    Calls().clear();
}

// The base world is taken down first. The pool instance, keys and records outlive a fixture, so
// they are cleared here as well as in SetUp.
void EffectComponentsFixture::TearDown()
{
    MeshEffectsFixture::TearDown();
    Statics<tovanix::FxManager>().Instance = nullptr;
    EffectComponentsKeys().clear();
    // The clips made by AddAnimation are listed in m_EffectClips for this loop to destroy, and the
    // list is emptied so that none is destroyed twice.
    for (AnimationClip* clip : m_EffectClips)
        DestroyObject(clip);
    m_EffectClips.clear();
    Calls().clear();
}

void EffectComponentsFixture::SetEngineTime(float seconds)
{
    s_EffectComponentsTime = seconds;
}

float EffectComponentsFixture::EngineTime()
{
    return s_EffectComponentsTime;
}

// From 1.0 s, AdvanceFrame(0.5) leaves Time.time at 1.5 and the frame delta at 0.5.
void EffectComponentsFixture::AdvanceFrame(float seconds)
{
    s_EffectComponentsTime += seconds;
    SetFrameDelta(seconds);
}

std::vector<int32_t>& EffectComponentsFixture::KeysDown()
{
    return EffectComponentsKeys();
}

int32_t& EffectComponentsFixture::ProbeFrame()
{
    return s_EffectComponentsFrame;
}

GameObject* EffectComponentsFixture::MakeRendererObject(const char* name)
{
    GameObject* object = MakeObject(name);
    // Deactivated before the renderer is attached, so the component is added to an object that is
    // already inactive.
    object->Deactivate(0);
    auto* renderer = NewTestObject<MeshRenderer>();
    object->AddComponentInternal(renderer);
    ::Material* material = ::Material::CreateWithShader(nullptr, 0);
    // The slot has to exist before a material can be put into it. The renderer refers to the
    // material by instance ID.
    renderer->SetMaterialCount(1);
    renderer->SetMaterialAt(material->GetInstanceID(), 0);
    return object;
}

// The object must already have a MeshFilter with a mesh, so the result of MakeRendererObject alone
// will not do.
void EffectComponentsFixture::GiveColouredQuad(GameObject* object)
{
    Ref<VeltoEngine::MeshFilter> filter = ScriptObjectOf(object)->GetComponent<VeltoEngine::MeshFilter>();
    Ref<VeltoEngine::Mesh> mesh = filter->get_mesh();
    // Element 0 is left at its initial value and serves as the corner at the origin.
    Ref<Array<VeltoEngine::Vector3>> vertices(Array<VeltoEngine::Vector3>::New(4));
    (*vertices)[1] = VeltoEngine::Vector3(1.0f, 0.0f, 0.0f);
    (*vertices)[2] = VeltoEngine::Vector3(1.0f, 1.0f, 0.0f);
    (*vertices)[3] = VeltoEngine::Vector3(0.0f, 1.0f, 0.0f);
    mesh->set_vertices(vertices);
    // One colour for each vertex, set after the vertices so that the counts agree.
    Ref<Array<VeltoEngine::Color>> colours(Array<VeltoEngine::Color>::New(4));
    for (VeltoEngine::Color& colour : *colours)
        colour = VeltoEngine::Color(1.0f, 1.0f, 1.0f, 1.0f);
    mesh->set_colors(colours);
}

Ref<VeltoEngine::GameObject> EffectComponentsFixture::ScriptObjectOf(GameObject* object)
{
    // The cast is unchecked; it relies on a game object's wrapper being a script GameObject.
    return Ref<VeltoEngine::GameObject>(static_cast<VeltoEngine::GameObject*>(ScriptWrapperOf(object)));
}
::ParticleEmitter* EffectComponentsFixture::AddEmitter(GameObject* object, bool emit)
{
    auto* emitter = NewTestObject<EllipsoidParticleEmitter>();
    // With no emission rate and a zero-sized ellipsoid the emitter makes nothing by itself, even
    // when emit is true. The fields are set before OnLoaded.
    emitter->minEmission = emitter->maxEmission = 0.0f;
    emitter->m_Ellipsoid = Vector3f(0.0f, 0.0f, 0.0f);
    emitter->m_Emit = emit;
    object->AddComponentInternal(emitter);
    emitter->OnLoaded(0);
    return emitter;
}

Ref<VeltoEngine::ParticleEmitter> EffectComponentsFixture::ScriptEmitter(::ParticleEmitter* emitter)
{
    return Ref<VeltoEngine::ParticleEmitter>::FromObject(ScriptWrapperOf(emitter));
}

::Animation* EffectComponentsFixture::AddAnimation(GameObject* object, const std::vector<std::string>& clips)
{
    auto* animation = NewTestObject<::Animation>();
    // Turned off before OnLoaded, so that loading does not start a clip.
    animation->m_PlayAutomatically = false;
    for (const std::string& name : clips)
    {
        AnimationClip* clip = NewTestObject<AnimationClip>();
        clip->SetName(name.c_str());
        // The Animation component plays legacy clips only.
        clip->SetLegacy(true);
        // Keys at 0 s and 1 s give the clip its length of one second. The empty path binds the
        // curve to the object that carries the Animation.
        AnimationCurve curve;
        curve.InsertKey(Keyframe(0.0f, 0.0f));
        curve.InsertKey(Keyframe(1.0f, 1.0f));
        clip->AddFloatCurve(curve, "", GameObject::GetClassInfoStatic(), "m_IsActive");
        clip->OnLoaded(0);
        animation->m_Animations.push_back(clip);
        m_EffectClips.push_back(clip);
    }
    object->AddComponentInternal(animation);
    animation->OnLoaded(0);
    return animation;
}
} // namespace GameTests
