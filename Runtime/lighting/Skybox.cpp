/*
 * Draws a camera's background in four stages: choose the material, replace the device's projection
 * and world matrices, set the sun and ambient constants, then issue the cube or sphere passes. The
 * matrices and lighting must be in place before the passes, because the face and sphere functions
 * only apply a pass and draw. Both take their vertices from one static cache that belongs to a
 * single device and is emptied when a different device turns up. Cameras reach the drawing through
 * a static service object that has to be registered first.
 */
#include "Runtime/lighting/Skybox.h"

#include <cmath>
#include <cstring>

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/camera/Camera.h"
#include "Runtime/camera/CameraServices.h"
#include "Runtime/camera/ImageEffects.h"
#include "Runtime/lighting/ForwardLightList.h"
#include "Runtime/lighting/Light.h"
#include "Runtime/lighting/LightConstants.h"
#include "Runtime/lighting/ReflectionProbeManager.h"
#include "Runtime/lighting/RenderSettings.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/objects/serialize/ObjectTransfer.h"
#include "Runtime/shaders/DynamicPropertySheet.h"
#include "Runtime/shaders/Material.h"
#include "Runtime/shaders/PassApplyContext.h"
#include "Runtime/shaders/RuntimeShader.h"
#include "Runtime/shaders/Shader.h"

namespace
{
// All four bytes are 255, which the normalised colour channel reads as 1.0 each, whatever the byte
// order.
constexpr uint32_t kSkyboxWhite = 0xFFFFFFFFu;

// Position takes bytes 0 to 11, colour 12 to 15 and the face's 2D coordinates 16 to 23.
// SkyboxLayout hard-codes these offsets, so a changed field must be changed there too.
struct SkyboxCubeVertex
{
    float x, y, z;
    uint32_t color;
    float u, v;
};
static_assert(sizeof(SkyboxCubeVertex) == 24);

// Shares its first 16 bytes with the cube vertex, so one layout function serves both; only the
// texture coordinate grows, from two floats to three.
struct SkyboxSphereVertex
{
    float x, y, z;
    uint32_t color;
    float s, t, r;
};
static_assert(sizeof(SkyboxSphereVertex) == 28);

// Six faces of two triangles; face f is vertices 6f to 6f + 5.
const float kSkyboxCube[36][5] = {
    {-1, 1, 1, 0, 1},  {1, 1, 1, 1, 1},   {1, -1, 1, 1, 0},   {-1, 1, 1, 0, 1},  {1, -1, 1, 1, 0},   {-1, -1, 1, 0, 0},
    {1, 1, -1, 0, 1},  {-1, 1, -1, 1, 1}, {-1, -1, -1, 1, 0}, {1, 1, -1, 0, 1},  {-1, -1, -1, 1, 0}, {1, -1, -1, 0, 0},
    {1, 1, 1, 0, 1},   {1, 1, -1, 1, 1},  {1, -1, -1, 1, 0},  {1, 1, 1, 0, 1},   {1, -1, -1, 1, 0},  {1, -1, 1, 0, 0},
    {-1, 1, -1, 0, 1}, {-1, 1, 1, 1, 1},  {-1, -1, 1, 1, 0},  {-1, 1, -1, 0, 1}, {-1, -1, 1, 1, 0},  {-1, -1, -1, 0, 0},
    {-1, 1, -1, 0, 1}, {1, 1, -1, 1, 1},  {1, 1, 1, 1, 0},    {-1, 1, -1, 0, 1}, {1, 1, 1, 1, 0},    {-1, 1, 1, 0, 0},
    {-1, -1, 1, 0, 1}, {1, -1, 1, 1, 1},  {1, -1, -1, 1, 0},  {-1, -1, 1, 0, 1}, {1, -1, -1, 1, 0},  {-1, -1, -1, 0, 0},
};

struct SkyboxBuffers
{
    GfxDevice* device = nullptr; // the device the buffers belong to
    GfxBuffer* cube = nullptr;
    GfxBuffer* sphere = nullptr;
    // Stays 0 when the sphere buffer could not be created.
    uint32_t sphereVertexCount = 0;
};
SkyboxBuffers s_SkyboxBuffers;

// Buffers of another device (a test's earlier context) are not this
// device's to delete: they went with it.
void SkyboxBuffersFor(GfxDevice& device)
{
    if (s_SkyboxBuffers.device != &device)
        s_SkyboxBuffers = SkyboxBuffers{&device, nullptr, nullptr, 0};
}

GfxBuffer* SkyboxCreateVertexBuffer(GfxDevice& device, const void* data, size_t bytes, const char* name)
{
    GfxBufferDesc desc;
    desc.size = bytes;
    desc.kind = kGfxBufferVertex;
    GfxBuffer* buffer = device.CreateBuffer(desc, data, 1u);
    if (buffer != nullptr)
        device.SetBufferName(buffer, name);
    return buffer;
}

GfxBuffer* GetSkyboxCubeBuffer(GfxDevice& device)
{
    SkyboxBuffersFor(device);
    // A failed creation leaves null in the cache, so the next call tries again.
    if (s_SkyboxBuffers.cube == nullptr)
    {
        SkyboxCubeVertex vertices[36];
        for (int32_t i = 0; i < 36; ++i)
            vertices[i] = {kSkyboxCube[i][0], kSkyboxCube[i][1], kSkyboxCube[i][2],
                           kSkyboxWhite,      kSkyboxCube[i][3], kSkyboxCube[i][4]};
        s_SkyboxBuffers.cube = SkyboxCreateVertexBuffer(device, vertices, sizeof(vertices), "Skybox-Cube-VB");
    }
    return s_SkyboxBuffers.cube;
}

GfxBuffer* GetSkyboxSphereBuffer(GfxDevice& device)
{
    SkyboxBuffersFor(device);
    if (s_SkyboxBuffers.sphere == nullptr)
    {
        std::vector<Vector3f> positions;
        BuildSkyboxSphereTriangles(positions);
        std::vector<SkyboxSphereVertex> vertices(positions.size());
        for (size_t i = 0; i < positions.size(); ++i)
        {
            const Vector3f& p = positions[i];
            // The vertices lie on the unit sphere around the origin, so a position is also the
            // view direction and is stored again as the texture coordinate.
            vertices[i] = {p.x, p.y, p.z, kSkyboxWhite, p.x, p.y, p.z};
        }
        s_SkyboxBuffers.sphere = SkyboxCreateVertexBuffer(
            device, vertices.data(), vertices.size() * sizeof(SkyboxSphereVertex), "Skybox-Sphere-VB");
        s_SkyboxBuffers.sphereVertexCount = s_SkyboxBuffers.sphere != nullptr ? uint32_t(vertices.size()) : 0;
    }
    return s_SkyboxBuffers.sphere;
}

VertexChannelLayout SkyboxLayout(uint8_t texCoordDimension)
{
    VertexChannelLayout layout{};
    layout.channels[kChannelPosition] = {0, 0, uint8_t(VertexFormat::kFloat), 3};
    layout.channels[kChannelColor] = {0, 12, uint8_t(VertexFormat::kUNorm8), 4};
    // Position (12 bytes) and colour (4 bytes) put the texture coordinate at byte 16 in both
    // vertex types; its dimension is 2 for the cube and 3 for the sphere.
    layout.channels[kChannelTexCoord0] = {0, 16, uint8_t(VertexFormat::kFloat), texCoordDimension};
    return layout;
}

void SkyboxDrawVertices(GfxDevice& device, GfxBuffer* buffer, uint32_t stride, uint32_t first, uint32_t count,
                        uint8_t texCoordDimension, uint32_t channels)
{
    // A buffer that could not be created ends here, so callers need not test for it.
    if (buffer == nullptr || count == 0)
        return;
    VertexStream stream;
    stream.buffer = buffer;
    stream.stride = stride;
    DrawRange range;
    range.topology = kPrimitiveTriangles;
    range.firstVertex = first;
    range.vertexCount = count;
    device.DrawBuffers(nullptr, &stream, 1, &range, 1, device.GetVertexDeclaration(SkyboxLayout(texCoordDimension)),
                       channels);
}

ShaderLab::RuntimeSubShader* SkyboxActiveSubShader(Material& material)
{
    Shader* shader = material.GetShader();
    ShaderLab::RuntimeShader* runtime = shader != nullptr ? shader->GetRuntime() : nullptr;
    if (runtime == nullptr)
        return nullptr;
    const int32_t active = runtime->GetActiveSubShaderIndex();
    // The sign is tested first, because a negative index cast to size_t would become a huge
    // number.
    if (active < 0 || static_cast<size_t>(active) >= runtime->m_SubShaders.size())
        return nullptr;
    return runtime->m_SubShaders[static_cast<size_t>(active)];
}

// A pass draws unless it is a grab pass, which has nothing to draw here.
bool SkyboxPassDraws(const ShaderLab::RuntimePass* pass)
{
    return pass != nullptr && (pass->m_Kind == ShaderLab::kPassNormal || pass->m_Kind == ShaderLab::kPassUse);
}

// Returns the vertex channels to draw with, or 0xFFFFFFFF when nothing may be drawn. Both callers
// test for that value, and a missing context reports it as well.
uint32_t SkyboxApplyPass(Material& material, int32_t passIndex)
{
    PassApplyContext* context = GetGlobalPassApplyContext();
    if (context == nullptr)
        return 0xFFFFFFFFu;
    return material.ApplyPass(passIndex, *context);
}

// Averages two points and pushes the result out to the unit sphere: (1,0,0) and (0,1,0) average to
// (0.5,0.5,0), of length 0.707, and become (0.707,0.707,0). Opposite points average to zero, which
// is returned as it is to avoid dividing by zero.
Vector3f SkyboxMidpoint(const Vector3f& a, const Vector3f& b)
{
    const Vector3f m(0.5f * a.x + 0.5f * b.x, 0.5f * a.y + 0.5f * b.y, 0.5f * a.z + 0.5f * b.z);
    const float length = std::sqrt(m.x * m.x + m.y * m.y + m.z * m.z);
    return length > 0.0f ? Vector3f(m.x / length, m.y / length, m.z / length) : m;
}

float SkyboxDistanceSquared(const Vector3f& a, const Vector3f& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

// Splits each triangle that lies wholly within band of y = 0 into three and copies the others
// unchanged. The most level edge stays whole; the other two are cut at their midpoints, which
// leaves a small triangle at the apex and a four-sided strip along the base.
void SkyboxRefineHorizon(std::vector<Vector3f>& triangles, float band)
{
    std::vector<Vector3f> out;
    out.reserve(triangles.size() * 2);
    for (size_t i = 0; i + 2 < triangles.size(); i += 3)
    {
        const Vector3f v[3] = {triangles[i], triangles[i + 1], triangles[i + 2]};
        // One vertex outside is enough to leave the triangle alone; a vertex exactly at the band's
        // edge still counts as inside.
        if (std::fabs(v[0].y) > band || std::fabs(v[1].y) > band || std::fabs(v[2].y) > band)
        {
            out.insert(out.end(), v, v + 3);
            continue;
        }
        // The base is the edge most nearly level; on a tie the edge tested
        // later wins (first-second, second-third, first-third).
        const int32_t edges[3][3] = {{0, 1, 2}, {1, 2, 0}, {0, 2, 1}};
        int32_t best = 0;
        float bestDifference = std::fabs(v[0].y - v[1].y);
        for (int32_t e = 1; e < 3; ++e)
        {
            const float difference = std::fabs(v[edges[e][0]].y - v[edges[e][1]].y);
            if (difference <= bestDifference)
            {
                best = e;
                bestDifference = difference;
            }
        }
        const Vector3f& baseStart = v[edges[best][0]];
        const Vector3f& baseEnd = v[edges[best][1]];
        const Vector3f& apex = v[edges[best][2]];
        const Vector3f m1 = SkyboxMidpoint(apex, baseStart);
        const Vector3f m2 = SkyboxMidpoint(apex, baseEnd);
        out.insert(out.end(), {apex, m1, m2});
        // The strip is cut along its shorter diagonal, which avoids the longer, thinner triangles;
        // equal diagonals use the one from m2 to baseStart.
        if (SkyboxDistanceSquared(m2, baseStart) > SkyboxDistanceSquared(m1, baseEnd))
            out.insert(out.end(), {m1, baseStart, baseEnd, m2, m1, baseEnd});
        else
            out.insert(out.end(), {m2, m1, baseStart, m2, baseStart, baseEnd});
    }
    triangles.swap(out);
}

class SkyboxService final : public ISkyboxService
{
public:
    Material* SkyboxMaterial(Camera& camera) override { return FindCameraSkyboxMaterial(camera); }
    // The :: is needed because the member function hides the free function of the same name.
    void DrawSkybox(Camera& camera) override { ::DrawSkybox(SkyboxMaterial(camera), camera); }
};
SkyboxService s_SkyboxService;
} // namespace

VELTO_IMPLEMENT_OBJECT_CLASS(Skybox, "Skybox", "", Skybox::kClassID, kClassFlagsNone)

Skybox::Skybox(MemoryLabel label, ObjectCreationMode mode)
    : Behaviour(label, mode)
{
}

Skybox::~Skybox() = default;

template <typename TransferFunction>
void Skybox::TransferFields(TransferFunction& transfer)
{
    Super::TransferFields(transfer);
    TransferField(transfer, "m_CustomSkybox", m_CustomSkybox);
}

VELTO_IMPLEMENT_TRANSFERS(Skybox)

Material* GetSkyboxComponentMaterial(const Skybox& skybox)
{
    return skybox.m_CustomSkybox.ResolveChecked();
}

Material* FindCameraSkyboxMaterial(const Camera& camera)
{
    const GameObject* gameObject = camera.GetGameObject();
    const RuntimeClassInfo* skyboxClass = Skybox::GetClassInfoStatic();
    if (gameObject != nullptr && skyboxClass != nullptr)
    {
        const auto* skybox = static_cast<const Skybox*>(gameObject->FindComponentOfType(skyboxClass));
        // A disabled component, or one whose material does not resolve, falls through to the
        // render settings, so it cannot be used to switch the sky off.
        if (skybox != nullptr && skybox->GetEnabled())
        {
            if (Material* material = GetSkyboxComponentMaterial(*skybox))
                return material;
        }
    }
    const RenderSettings* settings = GetRenderSettings();
    return settings != nullptr ? settings->m_SkyboxMaterial.ResolveChecked() : nullptr;
}

// Replaces the contents of vertices. The octahedron's 24 vertices become 96, 384 and then 1536
// (512 triangles) before the horizon bands are refined. A refinements value of 0 or less skips the
// bands, and values above 2 act as 2.
void BuildSkyboxSphereTriangles(std::vector<Vector3f>& vertices, int32_t refinements)
{
    const Vector3f px(1, 0, 0), nx(-1, 0, 0), py(0, 1, 0), ny(0, -1, 0), pz(0, 0, 1), nz(0, 0, -1);
    vertices = {py, nz, px, py, px, pz, py, pz, nx, py, nx, nz, ny, px, nz, ny, pz, px, ny, nx, pz, ny, nz, nx};
    for (int32_t level = 0; level < 3; ++level)
    {
        std::vector<Vector3f> next;
        next.reserve(vertices.size() * 4);
        for (size_t i = 0; i + 2 < vertices.size(); i += 3)
        {
            const Vector3f a = vertices[i], b = vertices[i + 1], c = vertices[i + 2];
            const Vector3f ab = SkyboxMidpoint(a, b), bc = SkyboxMidpoint(b, c), ac = SkyboxMidpoint(a, c);
            // One triangle becomes three corner triangles and a middle one, all wound in the same
            // direction as the parent.
            next.insert(next.end(), {a, ab, ac, ab, b, bc, bc, ac, ab, c, ac, bc});
        }
        vertices.swap(next);
    }
    // The narrower band comes second and works on the triangles the first pass has already split,
    // so detail is finest nearest the horizon.
    const float bands[2] = {0.5f, 0.25f};
    for (int32_t r = 0; r < refinements && r < 2; ++r)
        SkyboxRefineHorizon(vertices, bands[r]);
}

void SetupSkyboxLighting(GfxDevice& device)
{
    BuiltinShaderState& builtins = device.GetBuiltinState();
    // A slot left at -1 marks a name without an index, and its write below is skipped.
    int32_t lightPos = -1, lightColor = -1;
    FindBuiltinVector("_WorldSpaceLightPos0", lightPos);
    FindBuiltinVector("_LightColor0", lightColor);
    const RenderSettings* settings = GetRenderSettings();
    const Light* sun = settings != nullptr ? settings->GetSun() : nullptr;
    BuiltinVector4 position{0, 0, -1, 0};
    BuiltinVector4 color{0, 0, 0, 0};
    if (sun != nullptr)
    {
        const SharedLightData& data = sun->GetData();
        const Vector3f forward = data.GetForward();
        // The vector points towards the sun, against its forward direction: a sun shining straight
        // down, (0,-1,0), gives (0,1,0,0). Only the colour depends on the probe depth; the
        // direction is set either way.
        position = BuiltinVector4{-forward.x, -forward.y, -forward.z, 0};
        // A probe's sky must not carry the sun twice: its light reaches the
        // probe's renderers directly.
        if (GetReflectionProbeRenderDepth() == 0)
            color = BuiltinVector4{data.finalColor.r, data.finalColor.g, data.finalColor.b, data.finalColor.a};
    }
    if (lightPos >= 0)
        builtins.vectors[lightPos] = position;
    if (lightColor >= 0)
        builtins.vectors[lightColor] = color;

    DevicePropertyWriter writer;
    writer.Init(&device);
    if (PassApplyContext* context = GetGlobalPassApplyContext())
    {
        Matrix4x4f identity;
        identity.MakeIdentity();
        // An empty light list is passed on purpose, so that lights set for earlier draws do not
        // reach the sky's passes.
        SetVertexLitLights(ObjectLightList(), identity, writer.sheet, context->keywords);
    }
    const float zeroSH[27] = {};
    writer.SetSHConstants(zeroSH);
    if (writer.sheet.HasValues())
        writer.Apply();
}

void DrawSkyboxCubeFace(Material& material, int32_t face)
{
    GfxDevice* device = CurrentGfxDevice();
    ShaderLab::RuntimeSubShader* subShader = SkyboxActiveSubShader(material);
    // The face number doubles as the pass index, so it must fit both the six cube faces and the
    // subshader's passes.
    if (device == nullptr || subShader == nullptr || face < 0 || face >= 6 ||
        static_cast<size_t>(face) >= subShader->m_Passes.size())
        return;
    GfxBuffer* cube = GetSkyboxCubeBuffer(*device);
    if (!SkyboxPassDraws(subShader->m_Passes[static_cast<size_t>(face)]))
        return;
    // The pass is applied before the draw because it yields the channel mask that the draw needs.
    const uint32_t channels = SkyboxApplyPass(material, face);
    if (channels == 0xFFFFFFFFu)
        return;
    // Face 2 (+x) draws vertices 12 to 17.
    SkyboxDrawVertices(*device, cube, sizeof(SkyboxCubeVertex), 6u * static_cast<uint32_t>(face), 6, 2, channels);
}

void DrawSkyboxSphere(Material& material)
{
    GfxDevice* device = CurrentGfxDevice();
    ShaderLab::RuntimeSubShader* subShader = SkyboxActiveSubShader(material);
    if (device == nullptr || subShader == nullptr)
        return;
    GfxBuffer* sphere = GetSkyboxSphereBuffer(*device);
    // Each drawable pass covers the whole sphere, in pass order; one that cannot be applied is
    // skipped and the later ones still draw.
    for (size_t i = 0; i < subShader->m_Passes.size(); ++i)
    {
        if (!SkyboxPassDraws(subShader->m_Passes[i]))
            continue;
        const uint32_t channels = SkyboxApplyPass(material, static_cast<int32_t>(i));
        if (channels == 0xFFFFFFFFu)
            continue;
        // The vertex count is read from the cache, which GetSkyboxSphereBuffer above has brought
        // up to date for this device.
        SkyboxDrawVertices(*device, sphere, sizeof(SkyboxSphereVertex), 0, s_SkyboxBuffers.sphereVertexCount, 3,
                           channels);
    }
}

void DrawSkybox(Material* material, Camera& camera)
{
    GfxDevice* device = CurrentGfxDevice();
    if (material == nullptr || device == nullptr)
        return;
    // Declared before the first matrix change and alive until the function returns, so it spans
    // every matrix set below and all the draws.
    DeviceMatrixScope saved(*device);
    // A camera near plane of 0.3 gives 0.003 here.
    const float nearPlane = 0.01f * camera.GetNearClipPlane();
    Matrix4x4f projection;
    if (camera.GetOrthographic())
        projection.MakeIdentity();
    else
        projection = camera.GetSkyboxProjectionMatrix(nearPlane);
    // An infinite far plane, e slightly inside it so depth stays below 1.
    const float e = 1e-6f;
    // With w = -z, a point at distance d gets the depth (1 - e) - nearPlane * (2 - e) / d. That is
    // -1 at the near plane and climbs towards 1 - e, about 0.999999, as d grows.
    projection.Get(2, 2) = e - 1.0f;
    projection.Get(2, 3) = nearPlane * (e - 2.0f);
    projection.Get(3, 2) = -1.0f;
    device->StoreProjection(projection);
    // Has to follow StoreProjection, so that the combined matrices are built from the new
    // projection.
    device->UpdateViewProjectionMatrices();
    Matrix4x4f world;
    const Vector3f position = camera.GetPosition();
    // A far plane of 1000 puts the cube's faces 10000 units from the camera. Centring the shape on
    // the camera keeps the sky at the same distance wherever the camera moves.
    const float scale = camera.GetFarClipPlane() * 10.0f;
    world.MakeIdentity();
    world.Get(0, 0) = world.Get(1, 1) = world.Get(2, 2) = scale;
    world.Get(0, 3) = position.x;
    world.Get(1, 3) = position.y;
    world.Get(2, 3) = position.z;
    device->SetWorldMatrixAndType(world, 0);
    SetupSkyboxLighting(*device);

    ShaderLab::RuntimeSubShader* subShader = SkyboxActiveSubShader(*material);
    // The count includes passes that do not draw, so a six-pass shader with a grab pass still
    // takes the cube path and leaves that face out. A null subshader goes to the sphere path,
    // which returns at once.
    if (subShader != nullptr && subShader->m_Passes.size() == 6)
    {
        for (int32_t face = 0; face < 6; ++face)
            DrawSkyboxCubeFace(*material, face);
    }
    else
    {
        DrawSkyboxSphere(*material);
    }
}

void ReleaseSkyboxBuffers()
{
    GfxDevice* device = CurrentGfxDevice();
    // Buffers are deleted only through the device that made them; with another device current, or
    // none, the pointers are just dropped.
    if (device != nullptr && device == s_SkyboxBuffers.device)
    {
        if (s_SkyboxBuffers.cube != nullptr)
            device->DeleteBuffer(s_SkyboxBuffers.cube);
        if (s_SkyboxBuffers.sphere != nullptr)
            device->DeleteBuffer(s_SkyboxBuffers.sphere);
    }
    // Clearing the cache makes a second call harmless and lets a later draw build the buffers
    // again.
    s_SkyboxBuffers = SkyboxBuffers();
}

void RegisterSkyboxService()
{
    SkyboxServiceSlot().Register(&s_SkyboxService);
}

void UnregisterSkyboxService()
{
    // Passes the same static object that was registered.
    SkyboxServiceSlot().Unregister(&s_SkyboxService);
}
