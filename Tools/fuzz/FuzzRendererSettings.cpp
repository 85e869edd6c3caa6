// Stored mesh renderers, skinned mesh renderers, quality settings, sprites,
// sprite renderers, GUI textures and lights: the input is one option byte,
// then (for the tolerant reader) a stored type tree in the flat form with its
// length in four bytes, then the object's data. Bit 0 of the option byte picks
// the other byte order, bit 1 the tolerant reader, bit 2 the quality settings
// instead of a renderer; bits 3-5 (when not 0) pick a sprite (1), a sprite
// renderer (2), a GUI texture (3), a skinned mesh renderer (4), a light (5),
// light-map settings (6) or light probes (7) instead; bit 2 with kind 5 picks
// render settings; bit 6 with kind 1 a flare asset, with kind 2 a lens-flare
// component. What read is used as the engine uses it.
#include <cstdint>
#include <vector>

#include "Runtime/core/Jobs/JobSystem.h"

#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/camera/GUITexture.h"
#include "Runtime/camera/LensFlares.h"
#include "Runtime/lighting/Light.h"
#include "Runtime/lighting/LightProbes.h"
#include "Runtime/lighting/RenderSettings.h"
#include "Runtime/renderers/MeshRenderer.h"
#include "Runtime/renderers/QualitySettings.h"
#include "Runtime/renderers/SkinnedMeshRenderer.h"
#include "Runtime/renderers/SpriteRenderer.h"
#include "Runtime/shaders/Material.h"
#include "Runtime/shaders/Shader.h"
#include "Tools/fuzz/FuzzObjectRead.h"
#include "Tools/fuzz/FuzzSupport.h"

namespace
{
void FuzzRendererSettingsClasses()
{
    Shader::RegisterClass();
    Material::RegisterClass();
    Renderer::RegisterClass();
    MeshFilter::RegisterClass();
    MeshRenderer::RegisterClass();
    SkinnedMeshRenderer::RegisterClass();
    QualitySettings::RegisterClass();
    Light::RegisterClass();
    LightProbes::RegisterClass();
    LightmapSettings::RegisterClass();
    RenderSettings::RegisterClass();
    Texture::RegisterClass();
    Texture2D::RegisterClass();
    RegisterSpriteClasses();
    GUIElement::RegisterClass();
    GUITexture::RegisterClass();
    RegisterFlareClasses();
}

// Every element of a read flare gets its image rectangle and its quad, with
// the layout and image index as stored.
void FuzzUseFlare(Flare& flare)
{
    FlareGeometryInput input;
    input.worldToCamera.MakeIdentity();
    input.position = Vector3f(0.5f, -0.25f, -4.0f);
    input.color = ColorRGBAf(1.0f, 0.5f, 0.25f, 1.0f);
    input.layout = flare.m_TextureLayout;
    input.halfTexelX = input.halfTexelY = 1.0f / 128.0f;
    input.elements = flare.m_Elements.data();
    input.elementCount = static_cast<int32_t>(flare.m_Elements.size());
    std::vector<FlareVertex> vertices(flare.m_Elements.size() * 4);
    FlareGeometryJob(input, vertices.data());
    (void)flare.m_FlareTexture.GetInstanceID();
}

void FuzzUseLensFlare(LensFlare& flare)
{
    flare.CheckConsistency();
    (void)flare.m_Flare.GetInstanceID();
    (void)StepFlareFade(0.5f, 1.0f, flare.m_FadeSpeed, 0.02f);
}

// The sprite's queries and the sliced and tiled geometry of its borders.
void FuzzUseSprite(Sprite& sprite)
{
    (void)sprite.ComputeRectBounds(Vector2f(0.0f, 0.0f), true, true);
    (void)sprite.ComputeInnerUV();
    (void)sprite.ComputePadding();
    sprite.GetRenderData().GenerateUVsIfDirty(true, sprite.m_Pivot, sprite.m_Rect);
    for (int32_t mode : {kSpriteDrawSliced, kSpriteDrawTiled})
    {
        SharedMeshData* mesh = sprite.GetRenderData().AcquireUniqueMeshData();
        JobSyncPoint sync;
        GenerateSlicedSpriteMesh(sync, mesh, Vector2f(3.0f, 2.0f), mode, mode == kSpriteDrawTiled, sprite, 0.5f);
        WaitJobSyncPoint(sync);
    }
}

void FuzzUseSpriteRenderer(SpriteRenderer& renderer)
{
    renderer.CheckConsistency();
    (void)renderer.ComputeLocalBounds(renderer.GetDrawMode());
    (void)renderer.GetActiveRenderData();
}

void FuzzUseGUITexture(GUITexture& texture)
{
    (void)texture.GetScreenRect(Rectf(0.0f, 0.0f, 1024.0f, 768.0f));
    (void)texture.GetTexture();
}

template <typename T, typename TUse>
void FuzzReadAndUse(FuzzStoredObject& stored, TUse use)
{
    auto* object = static_cast<T*>(Object::Produce(T::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    stored.ReadInto(*object);
    use(*object);
    DestroyObject(object);
}

void FuzzUseRenderer(MeshRenderer& renderer)
{
    renderer.CheckConsistency();
    for (int32_t i = -1; i <= renderer.GetMaterialCount(); ++i)
        (void)renderer.GetSubsetIndex(i);
    for (int32_t i = 0; i < renderer.GetMaterialCount(); ++i)
        (void)renderer.GetMaterial(i);
    renderer.UpdateSortKey();
    (void)renderer.GetStaticBatchInfo();
}

void FuzzUseSkinned(SkinnedMeshRenderer& renderer)
{
    renderer.OnLoaded(0);
    (void)renderer.GetRootTransform();
    for (uint32_t i = 0; i <= renderer.GetBlendShapeWeights().size(); ++i)
        (void)renderer.GetBlendShapeWeight(i);
    renderer.SetBlendShapeWeight(-1, 1.0f);
    (void)renderer.GetBlendChannelCount();
    (void)renderer.GetEffectiveBonesPerVertex();
}

// Whatever was read, a checked light holds values in their ranges and derives
// finite data from them.
void FuzzUseLight(Light& light)
{
    light.CheckConsistency();
    light.RecalculateDerived();
    const SharedLightData& data = light.GetData();
    if (!(data.spotAngle >= 1.0f && data.spotAngle <= 179.0f) || !(data.intensity >= 0.0f) || !(data.range >= 0.0f) ||
        data.type < 0 || data.type > 3 || !(data.shadows.m_Strength <= 1.0f))
        __builtin_trap();
}

// Whatever was read, the settings keep their ranges and derive finite values.
void FuzzUseRenderSettings(RenderSettings& settings)
{
    settings.CheckConsistency();
    if (settings.m_ReflectionBounces < 1 || settings.m_ReflectionBounces > 5 ||
        settings.m_DefaultReflectionResolution < 2)
        __builtin_trap();
    settings.ComputeAmbientProbe();
    settings.ComputeIndirectSpecularColor();
    (void)settings.GetSun();
    (void)settings.GetSpotCookie();
    (void)ExpSquaredFogAmount(settings.GetFogDensity(), 10.0f);
}

// A read mapping either keeps its invariants or was emptied, and every lookup
// stays inside its lists.
void FuzzUseLightmapSettings(LightmapSettings& settings)
{
    const EnlightenSceneMapping& mapping = settings.GetEnlightenSceneMapping();
    core::string error;
    if (!mapping.Validate(error))
        __builtin_trap();
    for (const EnlightenRendererInformation& renderer : mapping.m_Renderers)
    {
        if (mapping.FindRenderer(renderer.renderer) == nullptr)
            __builtin_trap();
        (void)mapping.GetInputSystemHashOfRenderer(renderer.renderer);
        Vector4f scaleOffset;
        (void)mapping.GetTerrainChunkLightmapST(renderer.renderer, Hash128(), scaleOffset);
    }
    for (int32_t s = -1; s <= int32_t(mapping.m_Systems.size()); ++s)
    {
        (void)mapping.GetRenderersOfSystem(s);
        (void)mapping.GetRendererCountOfSystem(s);
        if (s >= 0 && s < int32_t(mapping.m_Systems.size()))
            (void)mapping.GetSystemAtlas(&mapping.m_Systems[size_t(s)]);
    }
    (void)settings.GetLightmapDecodeValues();
    const SharedLightmapSettingsData& data = settings.GetSharedData();
    if (data.GetLightmapTextureCount() != int32_t(settings.GetLightmaps().size()))
        __builtin_trap();
}

// Whatever cells were read, walks through them stay inside the arrays.
void FuzzUseLightProbes(LightProbes& probes)
{
    const LightProbeArrays arrays = probes.GetLightProbeArrays();
    if (arrays.probeCount != uint32_t(probes.GetProbePositionCount()))
        __builtin_trap();
    for (const Vector3f& p : {Vector3f(0, 0, 0), Vector3f(0.25f, 0.5f, -3.0f), Vector3f(100.0f, -40.0f, 7.0f)})
    {
        for (int32_t hint : {-5, 0, 3})
        {
            float weights[4];
            float t = 0.0f;
            const int32_t cell = FindProbeInTetrahedra(probes, p, hint, weights, t);
            if (cell >= probes.GetTetrahedronCount())
                __builtin_trap();
        }
    }
    ProbeSetMap map;
    BuildProbeSetMap(probes, map);
    for (const ProbeSetIndex& set : probes.GetProbeSets())
        (void)FindProbeSetOffset(map, set.m_Hash);
}

void FuzzUseQuality(QualitySettings& settings)
{
    settings.CheckConsistency();
    const QualitySetting& level = settings.GetCurrentLevel();
    (void)level.lodBias;
    (void)level.name.size();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInitializeEngine();
    FuzzRegisterObjectClasses(&FuzzRendererSettingsClasses);
    FuzzInput input(data, size);
    FuzzStoredObject stored;
    if (!stored.Parse(input))
        return 0;
    const uint32_t kind = (stored.Options() >> 3) & 7u;
    if ((stored.Options() & 64) != 0 && kind == 1)
        FuzzReadAndUse<Flare>(stored, &FuzzUseFlare);
    else if ((stored.Options() & 64) != 0 && kind == 2)
        FuzzReadAndUse<LensFlare>(stored, &FuzzUseLensFlare);
    else if (kind == 1)
        FuzzReadAndUse<Sprite>(stored, &FuzzUseSprite);
    else if (kind == 2)
        FuzzReadAndUse<SpriteRenderer>(stored, &FuzzUseSpriteRenderer);
    else if (kind == 3)
        FuzzReadAndUse<GUITexture>(stored, &FuzzUseGUITexture);
    else if (kind == 4)
        FuzzReadAndUse<SkinnedMeshRenderer>(stored, &FuzzUseSkinned);
    else if ((stored.Options() & 4) != 0 && kind == 5)
        FuzzReadAndUse<RenderSettings>(stored, &FuzzUseRenderSettings);
    else if ((stored.Options() & 4) != 0)
        FuzzReadAndUse<QualitySettings>(stored, &FuzzUseQuality);
    else if (kind == 7)
        FuzzReadAndUse<LightProbes>(stored, &FuzzUseLightProbes);
    else if (kind == 6)
    {
        auto* settings = static_cast<LightmapSettings*>(
            Object::Produce(LightmapSettings::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        settings->Reset();
        stored.ReadInto(*settings);
        settings->OnLoaded(0);
        FuzzUseLightmapSettings(*settings);
        DestroyObject(settings);
    }
    else if (kind == 5)
    {
        auto* light =
            static_cast<Light*>(Object::Produce(Light::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        light->Reset();
        stored.ReadInto(*light);
        FuzzUseLight(*light);
        DestroyObject(light);
    }
    else
        FuzzReadAndUse<MeshRenderer>(stored, &FuzzUseRenderer);
    return 0;
}
