// A particle system added in code to the started player (fake clock, fixed
// seed), played by the player loop and drawn by its camera on the GLES
// device (Mesa's surfaceless EGL): the system's renderer comes from the
// system's reset, its particles from its own emission, and the frame is read
// back.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "Runtime/GfxDevice/opengles/Tests/GlesTestContext.h"
#include "Runtime/Mono/PlayerLoop.h"
#include "Runtime/animation/Animation.h"
#include "Runtime/animation/AnimationClip.h"
#include "Runtime/animation/AnimationState.h"
#include "Runtime/camera/Camera.h"
#include "Runtime/camera/CameraRegistry.h"
#include "Runtime/camera/CameraServices.h"
#include "Runtime/core/Utilities/CommandLine.h"
#include "Runtime/graphics/Texture2D.h"
#include "Runtime/graphics/mesh/Mesh.h"
#include "Runtime/lighting/Light.h"
#include "Runtime/lighting/LightingServices.h"
#include "Runtime/lighting/Tests/LightingGpuShaders.h"
#include "Runtime/math/Quaternion.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/particles/ParticleGeometryRenderer.h"
#include "Runtime/particles/ParticlePropertyBindings.h"
#include "Runtime/particles/ParticleSystem.h"
#include "Runtime/particles/ShapeModule.h"
#include "Runtime/platform/ScreenManager.h"
#include "Runtime/platform/ScreenState.h"
#include "Runtime/platform/TimeManager.h"
#include "Runtime/player/PlayerStartup.h"
#include "Runtime/player/Tests/PlayerGpuTestSupport.h"
#include "Runtime/player/Tests/PlayerTestSupport.h"
#include "Runtime/renderers/MeshRenderer.h"
#include "Runtime/serialize/Tests/TransferTestSupport.h"
#include "Runtime/shaders/Material.h"
#include "Runtime/shaders/PassApplyContext.h"
#include "Runtime/shaders/ShaderTags.h"
#include "Runtime/transform/Transform.h"
#include "Tools/shaderwriter/ShaderAssetWriter.h"

namespace
{
constexpr int32_t kParticleFrameSize = 64;

const char* const kParticlePlayerUnlitGlsl =
    "#ifdef VERTEX\n"
    "in vec4 _glesVertex;\n"
    "in vec4 _glesColor;\n"
    "uniform highp mat4 velto_ObjectToWorld;\n"
    "uniform highp mat4 velto_MatrixVP;\n"
    "out lowp vec4 colour;\n"
    "void main() {\n"
    "    gl_Position = velto_MatrixVP * (velto_ObjectToWorld * vec4(_glesVertex.xyz, 1.0));\n"
    "    colour = _glesColor;\n"
    "}\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "precision mediump float;\n"
    "in lowp vec4 colour;\n"
    "out vec4 fragColour;\n"
    "void main() { fragColour = colour; }\n"
    "#endif\n";

// The vertex colour times _MainTex at the first texture coordinate.
const char* const kParticlePlayerSheetGlsl =
    "#ifdef VERTEX\n"
    "in vec4 _glesVertex;\n"
    "in vec4 _glesColor;\n"
    "in vec4 _glesMultiTexCoord0;\n"
    "uniform highp mat4 velto_ObjectToWorld;\n"
    "uniform highp mat4 velto_MatrixVP;\n"
    "out lowp vec4 colour;\n"
    "out highp vec2 uv;\n"
    "void main() {\n"
    "    gl_Position = velto_MatrixVP * (velto_ObjectToWorld * vec4(_glesVertex.xyz, 1.0));\n"
    "    colour = _glesColor;\n"
    "    uv = _glesMultiTexCoord0.xy;\n"
    "}\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "precision mediump float;\n"
    "uniform sampler2D _MainTex;\n"
    "in lowp vec4 colour;\n"
    "in highp vec2 uv;\n"
    "out vec4 fragColour;\n"
    "void main() { fragColour = colour * texture(_MainTex, uv); }\n"
    "#endif\n";

// Lit by the camera's per-pixel lights: nothing in the base pass (no
// ambient), and each further light added by its own pass as the light's
// colour × n·l × (1 − d²/range²), d from the light's matrix.
const char* const kParticlePlayerLitGlsl =
    "#ifdef VERTEX\n"
    "in vec4 _glesVertex;\n"
    "in vec3 _glesNormal;\n"
    "uniform highp mat4 velto_ObjectToWorld;\n"
    "uniform highp mat4 velto_MatrixVP;\n"
    "out highp vec3 worldPosition;\n"
    "out mediump vec3 worldNormal;\n"
    "void main() {\n"
    "    vec4 world = velto_ObjectToWorld * vec4(_glesVertex.xyz, 1.0);\n"
    "    gl_Position = velto_MatrixVP * world;\n"
    "    worldPosition = world.xyz;\n"
    "    worldNormal = (velto_ObjectToWorld * vec4(_glesNormal, 0.0)).xyz;\n"
    "}\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "precision mediump float;\n"
    "uniform highp vec4 _WorldSpaceLightPos0;\n"
    "uniform mediump vec4 _LightColor0;\n"
    "uniform highp mat4 velto_WorldToLight;\n"
    "in highp vec3 worldPosition;\n"
    "in mediump vec3 worldNormal;\n"
    "out vec4 fragColour;\n"
    "void main() {\n"
    "    highp vec3 toLight = _WorldSpaceLightPos0.xyz - worldPosition * _WorldSpaceLightPos0.w;\n"
    "    float lit = dot(toLight, toLight) > 1e-8 ? max(0.0, dot(normalize(worldNormal), normalize(toLight))) : 0.0;\n"
    "    float fade = 1.0;\n"
    "    if (_WorldSpaceLightPos0.w > 0.5) {\n"
    "        highp vec3 inLight = (velto_WorldToLight * vec4(worldPosition, 1.0)).xyz;\n"
    "        fade = clamp(1.0 - dot(inLight, inLight), 0.0, 1.0);\n"
    "    }\n"
    "    fragColour = vec4(_LightColor0.rgb * lit * fade, 1.0);\n"
    "}\n"
    "#endif\n";

double s_ParticlePlayerNow = 0.0;

// A phase of the frame between the start of the particle updates and their
// end, where a script's LateUpdate would sample an animation by hand: it
// samples s_LateSampled and notes whether s_LateWatched's update was still
// pending before and after.
Animation* s_LateSampled = nullptr;
ParticleSystem* s_LateWatched = nullptr;
bool s_LatePendingBefore = false, s_LatePendingAfter = true;
void ParticlePlayerLateSample()
{
    s_LatePendingBefore = s_LateWatched->jobScheduled;
    s_LateSampled->SampleAnimation();
    s_LatePendingAfter = s_LateWatched->jobScheduled;
}

// The vertex-colour shader, written by the shader-asset writer as the
// content builder would, then read.
Shader* ParticlePlayerShader(const char* name, const char* glsl)
{
    ShaderAssetDescription description;
    description.name = name;
    SerializedSubShader& sub = description.shader.m_SubShaders.emplace_back();
    SerializedPass& pass = sub.m_Passes.emplace_back();
    pass.m_State.m_Name = "UNLIT";
    pass.m_State.culling.val = 0.0f;
    pass.m_State.zTest.val = 8.0f;
    pass.m_State.zWrite.val = 0.0f;
    ShaderAssetPassSource source;
    source.glsl = glsl;
    source.variants = {{}};
    description.passes.push_back(source);
    // The started player keeps the shader until it shuts down.
    std::vector<Object*> assets;
    return ReadTestShader(description, assets);
}

// A playing system at position whose one particle of side 0.4 stands still
// for the whole test; its renderer came with the system's reset.
ParticleSystem* ParticlePlayerSystem(const Vector3f& position, Material* material)
{
    GameObject* effect = NewPlayerTestGameObject("effect", position);
    auto* system = static_cast<ParticleSystem*>(
        Object::Produce(ParticleSystem::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    effect->AddComponentInternal(system);
    system->Reset();
    auto* renderer = static_cast<ParticleGeometryRenderer*>(
        effect->FindComponentOfType(ParticleGeometryRenderer::GetClassInfoStatic()));
    EXPECT_NE(renderer, nullptr);
    if (renderer == nullptr)
        return system;
    renderer->SetMaterialCount(1);
    renderer->SetMaterialAt(material->GetInstanceID(), 0);
    system->GetMainSettings().autoRandomSeed = false;
    system->GetMainSettings().randomSeed = 7;
    InitialModule& initial = system->GetModules().initial;
    initial.startLifetime.scalar = 100.0f;
    initial.startSpeed.scalar = 0.0f;
    initial.startSize.scalar = 0.4f;
    initial.gravityModifier.scalar = 0.0f;
    system->GetModules().emission.enabled = false;
    // Born at the system's own position unless a test gives it a shape.
    system->GetModules().shape.enabled = false;
    return system;
}

// Four point-sampled texels: red, green (bottom row), blue, yellow (top row).
Texture2D* ParticlePlayerSheet()
{
    auto* texture = NewPlayerTestObject<Texture2D>();
    EXPECT_TRUE(texture->InitTexture(2, 2, static_cast<int32_t>(TextureFormat::RGBA32), 0, 1, -1));
    texture->GetSettings().m_FilterMode = 0;
    texture->SetPixel(0, 0, 0, ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f));
    texture->SetPixel(0, 1, 0, ColorRGBAf(0.0f, 1.0f, 0.0f, 1.0f));
    texture->SetPixel(0, 0, 1, ColorRGBAf(0.0f, 0.0f, 1.0f, 1.0f));
    texture->SetPixel(0, 1, 1, ColorRGBAf(1.0f, 1.0f, 0.0f, 1.0f));
    texture->Apply(false, false);
    texture->ApplySettings();
    return texture;
}

std::array<int, 4> ParticlePlayerTexel(const std::vector<uint8_t>& pixels, int32_t x, int32_t y)
{
    return PlayerFrameTexel(pixels, kParticleFrameSize, x, y);
}

// A legacy Animation on the system's object holding one clip, not yet
// playing, whose curve takes the system's property from `from` at 0 s to `to`
// at 1 s in a straight line.
Animation* ParticlePlayerAnimation(ParticleSystem& system, const char* clipName, const char* property, float from,
                                   float to)
{
    auto* clip = NewPlayerTestObject<AnimationClip>();
    clip->SetName(clipName);
    clip->SetLegacy(true);
    AnimationCurve line;
    Keyframe first(0.0f, from), last(1.0f, to);
    first.inSlope = first.outSlope = last.inSlope = last.outSlope = to - from;
    line.InsertKey(first);
    line.InsertKey(last);
    clip->AddFloatCurve(line, "", ParticleSystem::GetClassInfoStatic(), property);
    clip->OnLoaded(0);
    auto* animation = NewPlayerTestObject<Animation>();
    animation->m_PlayAutomatically = false;
    animation->m_Animations.push_back(clip);
    animation->m_Animation = clip;
    system.GetGameObject()->AddComponentInternal(animation);
    animation->OnLoaded(0);
    return animation;
}

// A backdrop of side 4 at depth z facing the camera (normal −z), drawn
// with the lit shader: a base pass and an additive pass per further light.
void ParticlePlayerLitBackdrop(float z)
{
    std::vector<Object*> assets;
    ShaderAssetDescription description;
    description.name = "Test/Particle Lit Backdrop";
    const char* const modes[2] = {"ForwardBase", "ForwardAdd"};
    for (int i = 0; i < 2; ++i)
    {
        SerializedPass& pass = AddTestPass(description, kParticlePlayerLitGlsl);
        pass.m_State.m_Name = i == 0 ? "BASE" : "ADD";
        pass.m_State.m_Tags.tags[ShaderTagRegistry::Intern("LIGHTMODE")] = ShaderTagRegistry::Intern(modes[i]);
        if (i == 1)
            pass.m_State.rtBlend[0].destBlend.val = 1.0f; // one, one: adds
    }
    Material* material = Material::CreateWithShader(ReadTestShader(description, assets), 0);
    auto* mesh = NewPlayerTestObject<Mesh>();
    const Vector3f corners[4] = {Vector3f(-2, -2, 0), Vector3f(2, -2, 0), Vector3f(2, 2, 0), Vector3f(-2, 2, 0)};
    const Vector3f normals[4] = {Vector3f(0, 0, -1), Vector3f(0, 0, -1), Vector3f(0, 0, -1), Vector3f(0, 0, -1)};
    mesh->SetVertices(corners, 4);
    mesh->SetNormals(normals, 4);
    const uint16_t triangles[6] = {0, 1, 2, 0, 2, 3};
    EXPECT_TRUE(mesh->SetIndices(triangles, 6, 0, kPrimitiveTriangles, kMeshIndices16Bit));
    GameObject* backdrop = NewPlayerTestGameObject("backdrop", Vector3f(0.0f, 0.0f, z));
    auto* filter = NewPlayerTestObject<MeshFilter>();
    filter->m_Mesh = mesh;
    backdrop->AddComponentInternal(filter);
    auto* renderer = NewPlayerTestObject<MeshRenderer>();
    renderer->SetMaterialCount(1);
    renderer->SetMaterialAt(material->GetInstanceID(), 0);
    backdrop->AddComponentInternal(renderer);
    filter->AssignToRenderer();
}

TEST(PlayerParticleGpuTest, SystemsShowTheirColourSheetCellColourOverLifetimeTrailAndShape)
{
    GlesTestContext gles;
    ASSERT_TRUE(StartPlayerOnGles(gles, kParticleFrameSize, [] { return s_ParticlePlayerNow; }));
    // The services the player installs at start-up that these frames use:
    // the cameras', the lights' (the particle lights reach the lit backdrop
    // through their culling) and the particles'.
    RegisterCameraServices();
    RegisterLightingServices();
    RegisterParticleServices();

    GameObject* cameraObject = NewPlayerTestGameObject("camera", Vector3f(0.0f, 0.0f, -10.0f));
    auto* camera = NewPlayerTestObject<Camera>();
    camera->SetOrthographic(true);
    camera->SetOrthographicSize(1.0f);
    camera->SetClearFlags(Camera::kClearSolidColor);
    camera->SetBackgroundColor(ColorRGBAf{0.0f, 0.0f, 0.0f, 1.0f});
    cameraObject->AddComponentInternal(camera);

    Material* white =
        Material::CreateWithShader(ParticlePlayerShader("Test/Particle Vertex Colour", kParticlePlayerUnlitGlsl), 0);
    white->m_CustomRenderQueue = 3000;
    Material* sheet =
        Material::CreateWithShader(ParticlePlayerShader("Test/Particle Sheet", kParticlePlayerSheetGlsl), 0);
    sheet->m_CustomRenderQueue = 3000;
    sheet->SetTexture(FastPropertyName("_MainTex"), ParticlePlayerSheet());

    ParticleSystem* plain = ParticlePlayerSystem(Vector3f(-0.5f, 0.0f, 0.0f), white);
    // A 2 × 2 sheet held at position 0.6: frame 2 of 4, the third cell in
    // reading order (the bottom left, the red texel).
    ParticleSystem* animated = ParticlePlayerSystem(Vector3f(0.5f, 0.0f, 0.0f), sheet);
    UVModule& uv = animated->GetModules().uv;
    uv.enabled = true;
    uv.tilesX = 2;
    uv.tilesY = 2;
    uv.startFrame.Init(kMinMaxCurveConstant, 0.6f);
    uv.frameOverTime.Init(kMinMaxCurveConstant, 0.0f);
    // Red at birth to blue at death over a life of 2 s, drawn above the
    // middle of the frame.
    ParticleSystem* ageing = ParticlePlayerSystem(Vector3f(0.0f, 0.6f, 0.0f), white);
    ageing->GetModules().initial.startLifetime.scalar = 2.0f;
    ColorModule& overLifetime = ageing->GetModules().color;
    overLifetime.enabled = true;
    const GradientColorKey redToBlue[2] = {{ColorRGBAf(1, 0, 0, 1), 0.0f}, {ColorRGBAf(0, 0, 1, 1), 1.0f}};
    overLifetime.gradient.GetMaxGradient().SetColorKeys(redToBlue, 2);
    // A particle that moves right at 1 unit a second along the bottom of the
    // frame and draws only its trail (render mode 5), 0.4 wide.
    ParticleSystem* trailing = ParticlePlayerSystem(Vector3f(-0.9f, -0.6f, 0.0f), white);
    trailing->GetGameObject()->GetTransform()->SetRotation(
        QuaternionFromToRotation(Vector3f(0.0f, 0.0f, 1.0f), Vector3f(1.0f, 0.0f, 0.0f)));
    trailing->GetModules().initial.startSpeed.scalar = 1.0f;
    trailing->GetModules().trail.enabled = true;
    static_cast<ParticleGeometryRenderer*>(
        trailing->GetGameObject()->FindComponentOfType(ParticleGeometryRenderer::GetClassInfoStatic()))
        ->GetSettings()
        .renderMode = kParticleRenderNone;
    for (ParticleSystem* system : {plain, animated, ageing, trailing})
    {
        system->Play(false);
        system->Emit(1);
    }
    for (int frame = 0; frame < 3; ++frame)
    {
        s_ParticlePlayerNow += 0.02;
        PlayerLoop();
    }
    ASSERT_EQ(plain->GetParticleCount(), 1u);
    ASSERT_EQ(animated->GetParticleCount(), 1u);

    GetCameraRegistry()->RenderCameras(0, nullptr);
    const std::vector<uint8_t> frame = gles.ReadPixels();
    // The view is 2 units high over 64 pixels: a quad of side 0.4 covers
    // 6.4 pixels each way from its centre, at pixel 16 or 48 across.
    const int32_t middle = kParticleFrameSize / 2;
    const std::array<int, 4> background{0, 0, 0, 255};
    EXPECT_EQ(ParticlePlayerTexel(frame, 16, middle), (std::array<int, 4>{255, 255, 255, 255})) << "the white system";
    EXPECT_EQ(ParticlePlayerTexel(frame, 48, middle), (std::array<int, 4>{255, 0, 0, 255})) << "the sheet's third cell";
    EXPECT_EQ(ParticlePlayerTexel(frame, middle, middle), background);
    EXPECT_EQ(ParticlePlayerTexel(frame, 16, middle + 10), background);
    EXPECT_EQ(ParticlePlayerTexel(frame, 48, middle - 10), background);
    // 0.6 units above the middle is 19 pixels up; the read-back's first row is
    // the bottom one.
    const int32_t ageingRow = middle + 19;
    const int32_t trailRow = middle - 19;
    EXPECT_EQ(ParticlePlayerTexel(frame, 16, trailRow), background) << "the trail has not got there yet";
    const std::array<int, 4> young = ParticlePlayerTexel(frame, middle, ageingRow);
    EXPECT_GE(young[0], 240) << "red at birth";
    EXPECT_LE(young[2], 15);
    EXPECT_EQ(young[1], 0);

    // 1.9 s into its life of 2 s the same pixel is nearly blue; the stored
    // colour stays white.
    for (int step = 0; step < 92; ++step)
    {
        s_ParticlePlayerNow += 0.02;
        PlayerLoop();
    }
    ASSERT_EQ(ageing->GetParticleCount(), 1u);
    EXPECT_EQ(ageing->GetParticles().color[0], 0xFFFFFFFFu);
    GetCameraRegistry()->RenderCameras(0, nullptr);
    const std::vector<uint8_t> later = gles.ReadPixels();
    const std::array<int, 4> old = ParticlePlayerTexel(later, middle, ageingRow);
    EXPECT_LE(old[0], 20) << "blue near death";
    EXPECT_GE(old[2], 235);
    EXPECT_EQ(ParticlePlayerTexel(later, 16, middle), (std::array<int, 4>{255, 255, 255, 255}))
        << "the system without the module stays white";
    // The trail now reaches from its start at x = −0.9 to the particle near
    // x = 1: white along its middle, background just above its width.
    const std::array<int, 4> white4{255, 255, 255, 255};
    for (int32_t x : {8, 16, 32, 48})
    {
        EXPECT_EQ(ParticlePlayerTexel(later, x, trailRow), white4) << "the trail at " << x;
        EXPECT_EQ(ParticlePlayerTexel(later, x, trailRow + 10), background) << "above the trail at " << x;
    }
    EXPECT_EQ(ParticlePlayerTexel(later, 1, trailRow), background) << "it starts where the particle did";
    // The same player, the systems cleared: a shaped system's particles start
    // on its shape.
    for (ParticleSystem* system : {plain, animated, ageing, trailing})
        system->Stop(kParticleStopEmittingAndClear);
    // Four particles spread evenly round a circle of radius 0.6, then pushed
    // outwards along their start directions at 1 unit a second for 0.2 s:
    // they stand at 0.8 from the centre on the four axes, none in the middle.
    ParticleSystem* ring = ParticlePlayerSystem(Vector3f(0.0f, 0.0f, 0.0f), white);
    ring->GetModules().initial.startSpeed.scalar = 1.0f;
    ring->GetModules().initial.startSize.scalar = 0.2f;
    ShapeModule& shape = ring->GetModules().shape;
    shape.enabled = true;
    shape.type = kShapeCircleRim;
    shape.radius.value = 0.6f;
    shape.arc.mode = kMultiModeBurstSpread;
    ring->Play(false);
    ring->Emit(4);
    for (int step = 0; step < 10; ++step)
    {
        s_ParticlePlayerNow += 0.02;
        PlayerLoop();
    }
    ASSERT_EQ(ring->GetParticleCount(), 4u);

    GetCameraRegistry()->RenderCameras(0, nullptr);
    const std::vector<uint8_t> ringFrame = gles.ReadPixels();
    // 32 pixels a unit: 0.8 from the centre is 25.6 pixels out.
    const std::array<int, 4> white255{255, 255, 255, 255};
    EXPECT_EQ(ParticlePlayerTexel(ringFrame, middle + 25, middle), white255) << "at 0 degrees";
    EXPECT_EQ(ParticlePlayerTexel(ringFrame, middle, middle + 25), white255) << "at 90 degrees";
    EXPECT_EQ(ParticlePlayerTexel(ringFrame, middle - 26, middle), white255) << "at 180 degrees";
    EXPECT_EQ(ParticlePlayerTexel(ringFrame, middle, middle - 26), white255) << "at 270 degrees";
    EXPECT_EQ(ParticlePlayerTexel(ringFrame, middle, middle), background) << "nothing at the emitter";
    EXPECT_EQ(ParticlePlayerTexel(ringFrame, middle + 19, middle), background) << "not left on the circle";
    EXPECT_EQ(ParticlePlayerTexel(ringFrame, middle + 18, middle + 18), background) << "nothing between the axes";

    // Then a force: one particle born still at the centre, pushed along +x
    // at 40 units/s² for ten frames of 0.02 s, has moved 0.88.
    ring->Stop(kParticleStopEmittingAndClear);
    ParticleSystem* pushed = ParticlePlayerSystem(Vector3f(0.0f, 0.0f, 0.0f), white);
    pushed->GetModules().initial.startSize.scalar = 0.2f;
    pushed->GetModules().force.enabled = true;
    pushed->GetModules().force.x.Init(kMinMaxCurveConstant, 40.0f);
    pushed->Play(false);
    pushed->Emit(1);
    for (int step = 0; step < 10; ++step)
    {
        s_ParticlePlayerNow += 0.02;
        PlayerLoop();
    }
    ASSERT_EQ(pushed->GetParticleCount(), 1u);
    EXPECT_NEAR(pushed->GetParticles().positionX[0], 0.88f, 0.02f);
    GetCameraRegistry()->RenderCameras(0, nullptr);
    const std::vector<uint8_t> pushedFrame = gles.ReadPixels();
    EXPECT_EQ(ParticlePlayerTexel(pushedFrame, middle + 28, middle), white255) << "pushed along +x";
    EXPECT_EQ(ParticlePlayerTexel(pushedFrame, middle, middle), background) << "gone from where it was born";

    // A collision plane: a particle of size 0.2 (radius 0.1) leaves y = 0.4
    // downwards at 2 units/s towards a floor at y = −0.3. It touches at
    // y = −0.2 after 0.3 s and, bounced with nothing lost, is back at y = 0.2
    // after 0.5 s, moving up. The system is turned to emit downwards, so its
    // simulation space is not the world's and the plane goes through it.
    pushed->Stop(kParticleStopEmittingAndClear);
    GameObject* floor = NewPlayerTestGameObject("floor", Vector3f(0.0f, -0.3f, 0.0f));
    ParticleSystem* falling = ParticlePlayerSystem(Vector3f(0.0f, 0.4f, 0.0f), white);
    falling->GetGameObject()->GetTransform()->SetRotation(
        QuaternionFromToRotation(Vector3f(0.0f, 0.0f, 1.0f), Vector3f(0.0f, -1.0f, 0.0f)));
    falling->GetModules().initial.startSize.scalar = 0.2f;
    falling->GetModules().initial.startSpeed.scalar = 2.0f;
    CollisionModule& collision = falling->GetModules().collision;
    collision.enabled = true;
    collision.planes[0] = floor->GetTransform();
    collision.collisionMessages = true;
    falling->Play(false);
    falling->Emit(1);
    for (int step = 0; step < 25; ++step)
    {
        s_ParticlePlayerNow += 0.02;
        PlayerLoop();
    }
    ASSERT_EQ(falling->GetParticleCount(), 1u);
    const ParticleArrays& bounced = falling->GetParticles();
    // Local space: the emitter's +z is the world's −y.
    EXPECT_NEAR(falling->GetState()
                    .simulationToWorld
                    .MultiplyPoint3(Vector3f(bounced.positionX[0], bounced.positionY[0], bounced.positionZ[0]))
                    .y,
                0.2f, 0.03f);
    EXPECT_NEAR(bounced.velocityZ[0], -2.0f, 1e-3f) << "moving up again";
    GetCameraRegistry()->RenderCameras(0, nullptr);
    const std::vector<uint8_t> bounceFrame = gles.ReadPixels();
    // y = 0.2 is 6 pixels above the middle; without the floor the particle
    // would be at y = −0.6, 19 pixels below it.
    EXPECT_EQ(ParticlePlayerTexel(bounceFrame, middle, middle + 6), white255) << "bounced back up";
    EXPECT_EQ(ParticlePlayerTexel(bounceFrame, middle, middle - 19), background) << "not through the floor";
    EXPECT_EQ(ParticlePlayerTexel(bounceFrame, middle, middle - 10), background) << "not lying on the floor";

    // Noise: a still particle at the centre drifts through the curl field;
    // the frame shows it where the system says it is and not where it was
    // born.
    falling->Stop(kParticleStopEmittingAndClear);
    ParticleSystem* drifting = ParticlePlayerSystem(Vector3f(0.0f, 0.0f, 0.0f), white);
    drifting->GetModules().initial.startSize.scalar = 0.2f;
    NoiseModule& noise = drifting->GetModules().noise;
    noise.enabled = true;
    noise.quality = 1;
    noise.strength.Init(kMinMaxCurveConstant, 0.5f);
    drifting->Play(false);
    drifting->Emit(1);
    for (int step = 0; step < 25; ++step)
    {
        s_ParticlePlayerNow += 0.02;
        PlayerLoop();
    }
    ASSERT_EQ(drifting->GetParticleCount(), 1u);
    const float driftX = drifting->GetParticles().positionX[0], driftY = drifting->GetParticles().positionY[0];
    EXPECT_GT(std::hypot(driftX, driftY), 0.25f) << "the field moved it";
    GetCameraRegistry()->RenderCameras(0, nullptr);
    const std::vector<uint8_t> driftFrame = gles.ReadPixels();
    EXPECT_EQ(ParticlePlayerTexel(driftFrame, middle + int32_t(std::lround(driftX * 32.0f)),
                                  middle + int32_t(std::lround(driftY * 32.0f))),
              white255)
        << "drawn where it drifted to (" << driftX << ", " << driftY << ")";
    EXPECT_EQ(ParticlePlayerTexel(driftFrame, middle, middle), background) << "gone from where it was born";

    // Lights: a still orange particle on the left carries a copy of a white
    // point light of range 0.8 (the template's own component off, so it
    // lights nothing itself) 0.2 in front of a lit backdrop. The backdrop is
    // lit in the particle's colour round it and dark beyond the range; with
    // the module off it is dark everywhere; and the template itself, turned
    // on where the particle is and tinted as the particle, lights the same
    // pixels as the particle's copy did.
    drifting->Stop(kParticleStopEmittingAndClear);
    // Per-pixel lights come with the forward path; the settings these
    // frames start from leave the cameras on the vertex-lit one.
    camera->SetRenderingPath(1);
    ParticlePlayerLitBackdrop(0.2f);
    GameObject* lamp = NewPlayerTestGameObject("lamp", Vector3f(0.0f, 0.0f, 0.0f));
    auto* lampLight = NewPlayerTestObject<Light>();
    lampLight->EditData().type = kLightPoint;
    lampLight->EditData().range = 0.8f;
    lampLight->EditData().intensity = 1.0f;
    lamp->AddComponentInternal(lampLight);
    lampLight->OnLoaded(0);
    lampLight->SetEnabled(false);
    const ColorRGBAf orange(1.0f, 0.6f, 0.2f, 1.0f);
    ParticleSystem* glowing = ParticlePlayerSystem(Vector3f(-0.5f, 0.0f, 0.0f), white);
    glowing->GetModules().initial.startSize.scalar = 0.1f;
    glowing->GetModules().initial.startColor.maxColor = orange;
    LightsModule& lights = glowing->GetModules().lights;
    lights.enabled = true;
    lights.ratio = 1.0f;
    lights.light = lampLight;
    lights.range = false; // the template's range, whatever the particle's size
    glowing->Play(false);
    glowing->Emit(1);
    auto advance = [](int frames)
    {
        for (int step = 0; step < frames; ++step)
        {
            s_ParticlePlayerNow += 0.02;
            PlayerLoop();
        }
    };
    advance(3);
    ASSERT_EQ(glowing->GetParticleCount(), 1u);
    ASSERT_EQ(lights.LitNodes().size(), 1u);
    GetCameraRegistry()->RenderCameras(0, nullptr);
    const std::vector<uint8_t> litFrame = gles.ReadPixels();
    // The particle covers pixel 16 ± 1.6; 5 pixels beside it (0.16 away) the
    // backdrop is 0.26 from the light: 1 − 0.26²/0.8² ≈ 0.9 of the light,
    // times n·l ≈ 0.78. 32 pixels away it is out of range.
    const std::array<int, 4> nearLight = ParticlePlayerTexel(litFrame, 16 + 5, middle);
    EXPECT_EQ(ParticlePlayerTexel(litFrame, 16, middle), (std::array<int, 4>{255, 153, 51, 255}))
        << "the particle itself";
    EXPECT_GE(nearLight[0], 150) << "the backdrop beside the lit particle";
    EXPECT_NEAR(nearLight[1], nearLight[0] * 0.6, 2) << "in the particle's colour";
    EXPECT_NEAR(nearLight[2], nearLight[0] * 0.2, 2);
    EXPECT_GT(nearLight[0], ParticlePlayerTexel(litFrame, 16, middle + 15)[0]) << "fading with the distance";
    EXPECT_GT(ParticlePlayerTexel(litFrame, 16, middle + 15)[0], 0);
    EXPECT_EQ(ParticlePlayerTexel(litFrame, 48, middle), background) << "beyond the light's range";

    lights.enabled = false;
    advance(2);
    GetCameraRegistry()->RenderCameras(0, nullptr);
    const std::vector<uint8_t> unlitFrame = gles.ReadPixels();
    EXPECT_EQ(ParticlePlayerTexel(unlitFrame, 16 + 5, middle), background) << "no light without the module";
    EXPECT_EQ(ParticlePlayerTexel(unlitFrame, 16, middle + 15), background);
    EXPECT_EQ(ParticlePlayerTexel(unlitFrame, 16, middle), (std::array<int, 4>{255, 153, 51, 255}))
        << "the particle still drawn";

    lamp->GetTransform()->SetPosition(Vector3f(-0.5f, 0.0f, 0.0f));
    lampLight->EditData().color = orange;
    lampLight->SetEnabled(true);
    GetCameraRegistry()->RenderCameras(0, nullptr);
    const std::vector<uint8_t> templateFrame = gles.ReadPixels();
    for (int32_t dx : {3, 5, 8, 12, 16, 20})
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(ParticlePlayerTexel(templateFrame, 16 + dx, middle)[size_t(c)],
                        ParticlePlayerTexel(litFrame, 16 + dx, middle)[size_t(c)], 1)
                << "the template light at the particle, " << dx << " pixels away, channel " << c;
    lampLight->SetEnabled(false);

    // An animation clip drives a particle property through the animation
    // system: a legacy Animation on the system's own object, updated by the
    // player loop, plays "LightsModule.intensityCurve.scalar" from 0 to 1
    // over 1 s, so the backdrop brightens with the clip.
    lights.enabled = true;
    Animation* animation = ParticlePlayerAnimation(*glowing, "Glow", "LightsModule.intensityCurve.scalar", 0.0f, 1.0f);
    animation->Play("Glow", kStopSameLayer);
    AnimationState* glow = animation->GetState("Glow");
    ASSERT_NE(glow, nullptr);
    float previous = -1.0f;
    for (int step = 0; step < 25; ++step)
    {
        advance(1);
        const float value = lights.intensityCurve.scalar;
        EXPECT_NEAR(value, float(glow->GetTime()), 1e-4f) << "the curve at the clip's time, frame " << step;
        EXPECT_GT(value, previous) << "rising, frame " << step;
        previous = value;
    }
    ASSERT_EQ(animation->GetBoundCurves().size(), 1u);
    EXPECT_EQ(animation->GetBoundCurves()[0].kind, ParticleSystemPropertyBinding::kCustomType);
    EXPECT_NEAR(previous, 0.5f, 0.03f);
    GetCameraRegistry()->RenderCameras(0, nullptr);
    const std::vector<uint8_t> halfFrame = gles.ReadPixels();
    for (int32_t dx : {3, 5, 8})
        EXPECT_NEAR(ParticlePlayerTexel(halfFrame, 16 + dx, middle)[0],
                    ParticlePlayerTexel(litFrame, 16 + dx, middle)[0] * previous, 2)
            << "the light at the curve's intensity, " << dx << " pixels away";

    // A write waits for the running update: sampled between the start of the
    // frame's particle updates and their end, the clip's write completes the
    // system's pending update before it changes the setting.
    // Slot 108: an empty phase of the loop, after the particle updates start
    // (slot 67) and before they end (slot 78).
    constexpr int kLateSampleSlot = 108;
    ASSERT_EQ(GetPlayerLoopSlot(kLateSampleSlot), nullptr) << "a phase the player leaves empty";
    s_LateSampled = animation;
    s_LateWatched = glowing;
    SetPlayerLoopSlot(kLateSampleSlot, &ParticlePlayerLateSample);
    advance(1);
    SetPlayerLoopSlot(kLateSampleSlot, nullptr);
    EXPECT_TRUE(s_LatePendingBefore) << "the update was running when the clip was sampled";
    EXPECT_FALSE(s_LatePendingAfter) << "the write completed it first";
    EXPECT_NEAR(lights.intensityCurve.scalar, float(glow->GetTime()), 1e-4f);

    // A clip on "EmissionModule.rateOverTime.scalar" changes the rate of the
    // update that follows it: a system emitting nothing emits 100 a second
    // once its clip plays.
    ParticleSystem* paced = ParticlePlayerSystem(Vector3f(0.5f, 0.5f, 0.0f), white);
    paced->GetModules().emission.enabled = true;
    paced->GetModules().emission.rateOverTime.Init(kMinMaxCurveConstant, 0.0f);
    Animation* pacing = ParticlePlayerAnimation(*paced, "Pace", "EmissionModule.rateOverTime.scalar", 100.0f, 100.0f);
    paced->Play(false);
    advance(5);
    EXPECT_EQ(paced->GetParticleCount(), 0u) << "nothing before the clip plays";
    pacing->Play("Pace", kStopSameLayer);
    advance(5);
    EXPECT_EQ(paced->GetModules().emission.rateOverTime.scalar, 100.0f);
    EXPECT_NEAR(double(paced->GetParticleCount()), 10.0, 1.0) << "100 a second over 0.1 s, from the first frame";
    ParticleSystem::SyncRenderFences();
    UnregisterParticleServices();
    UnregisterLightingServices();
    UnregisterCameraServices();
}
} // namespace
