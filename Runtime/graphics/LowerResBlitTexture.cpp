#include "Runtime/graphics/LowerResBlitTexture.h"

#include <algorithm>

// The registry keeps -1 as the empty key of its class-ID table, so the class
// takes the ID of the engine's class list instead of "no identity".
VELTO_IMPLEMENT_OBJECT_CLASS(LowerResBlitTexture, "[UNREGISTERED]", "", 1480428607, kClassFlagsNone)

namespace
{
constexpr uint32_t kLowerResBlitTextureHideFlags = 61;
}

LowerResBlitTexture::LowerResBlitTexture(MemoryLabel label, ObjectCreationMode mode)
    : Texture(label, mode)
{
}

LowerResBlitTexture::~LowerResBlitTexture() = default;

void LowerResBlitTexture::SetSize(int32_t width, int32_t height)
{
    m_Width = std::max(width, 0);
    m_Height = std::max(height, 0);
}

LowerResBlitTexture* CreateLowerResBlitTexture()
{
    auto* texture = static_cast<LowerResBlitTexture*>(
        Object::Produce(LowerResBlitTexture::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    if (texture == nullptr)
        return nullptr;
    texture->Reset();
    texture->OnLoaded(4);
    texture->SetHideFlags(kLowerResBlitTextureHideFlags);
    return texture;
}
