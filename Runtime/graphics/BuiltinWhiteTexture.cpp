/*
 * Finds or builds a 4x4 white texture and remembers it by instance ID rather than by pointer. Each
 * request looks the ID up again, so an object that has gone is noticed and rebuilt instead of
 * being reached through a stale pointer. Destroying the texture clears the same ID, and the next
 * request starts afresh.
 */
#include "Runtime/graphics/BuiltinWhiteTexture.h"

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/graphics/Texture2D.h"

namespace
{
InstanceID s_WhiteTexture = 0;
constexpr int32_t kWhiteTextureSize = 4;
constexpr uint32_t kWhiteTextureHideFlags = 61;
} // namespace

Texture2D* GetBuiltinWhiteTexture()
{
    if (Object* existing = FindInstanceIDInMemory(s_WhiteTexture); IsDerivedFrom<Texture2D>(existing))
        return static_cast<Texture2D*>(existing);
    s_WhiteTexture = 0;
    if (CurrentGfxDevice() == nullptr)
        return nullptr;
    auto* texture = static_cast<Texture2D*>(
        Object::Produce(Texture2D::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    texture->Reset();
    texture->SetHideFlags(kWhiteTextureHideFlags);
    texture->SetName("White");
    if (!texture->InitTexture(kWhiteTextureSize, kWhiteTextureSize, static_cast<int32_t>(TextureFormat::RGBA32), 0, 1,
                              1))
    {
        DestroyObject(texture);
        return nullptr;
    }
    for (int32_t y = 0; y < kWhiteTextureSize; ++y)
        for (int32_t x = 0; x < kWhiteTextureSize; ++x)
            texture->SetPixel(0, x, y, ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f));
    texture->GetSettings().m_WrapMode = 1;
    texture->Apply(false, false);
    texture->ApplySettings();
    // Stored only once the pixels are filled and applied: a refused InitTexture leaves the ID at
    // 0, so the next call tries again from the start.
    s_WhiteTexture = texture->GetInstanceID();
    return texture;
}

void DestroyBuiltinWhiteTexture()
{
    if (Object* existing = FindInstanceIDInMemory(s_WhiteTexture))
        DestroyObject(existing);
    s_WhiteTexture = 0;
}
