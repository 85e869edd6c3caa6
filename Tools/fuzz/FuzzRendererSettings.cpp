// Stored mesh renderers, quality settings and lights: the input is one option
// byte, then (for the tolerant reader) a stored type tree in the flat form
// with its length in four bytes, then the object's data. Bit 0 of the option
// byte picks the other byte order, bit 1 the tolerant reader, bit 2 the
// quality settings instead of a renderer, bit 3 a light. What read is used as
// the engine uses it.
#include <cstdint>

#include "Runtime/lighting/Light.h"
#include "Runtime/renderers/MeshRenderer.h"
#include "Runtime/renderers/QualitySettings.h"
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
    QualitySettings::RegisterClass();
    Light::RegisterClass();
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
    if ((stored.Options() & 8) != 0)
    {
        auto* light =
            static_cast<Light*>(Object::Produce(Light::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        light->Reset();
        stored.ReadInto(*light);
        FuzzUseLight(*light);
        DestroyObject(light);
    }
    else if ((stored.Options() & 4) != 0)
    {
        auto* settings = static_cast<QualitySettings*>(
            Object::Produce(QualitySettings::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        stored.ReadInto(*settings);
        FuzzUseQuality(*settings);
        DestroyObject(settings);
    }
    else
    {
        auto* renderer = static_cast<MeshRenderer*>(
            Object::Produce(MeshRenderer::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        stored.ReadInto(*renderer);
        FuzzUseRenderer(*renderer);
        DestroyObject(renderer);
    }
    return 0;
}
