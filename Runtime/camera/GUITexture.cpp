/*
 * Places a texture on the screen from its transform and pixel inset and draws it as a nine-slice
 * quad. Loading, setting the texture or setting the colour rebuilds a property sheet holding the
 * texture and its scale; Render rebuilds it too when the image size or mip limit no longer matches
 * the cached values. Render then sets a pixel projection and passes the rectangle from
 * GetScreenRect to DrawQuad. The material is shared by all instances, so what belongs to one
 * element travels in its sheet and its vertices.
 */
#include "Runtime/camera/GUITexture.h"

#include <cmath>

#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/camera/ImageEffects.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/objects/serialize/ObjectTransfer.h"
#include "Runtime/shaders/Material.h"
#include "Runtime/shaders/PassApplyContext.h"
#include "Runtime/transform/Transform.h"

// Only a clean-up callback is registered: the shared GUI material is made on demand and dropped
// when the class is cleaned up.
VELTO_IMPLEMENT_OBJECT_CLASS_WITH_CALLBACKS(GUITexture, "GUITexture", "", GUITexture::kClassID, kClassFlagsNone,
                                            nullptr, nullptr, &GUITexture::CleanupClass)

namespace
{
struct GUITextureVertex
{
    float x, y, z;
    ColorRGBA32 color;
    float u, v;
};
// DrawQuad declares colour at byte 12 and uv0 at byte 16, so the struct must stay tightly packed.
static_assert(sizeof(GUITextureVertex) == 24);

uint8_t GUIColorByte(float c)
{
    // Clamps before converting, since casting an out-of-range float to a byte is undefined. 0.5
    // gives 127.5 + 0.5 = 128, 2.0 gives 255, and a NaN becomes 0 because fmax returns its other
    // argument.
    return static_cast<uint8_t>(std::fmin(std::fmax(c, 0.0f), 1.0f) * 255.0f + 0.5f);
}
} // namespace

GUITexture::GUITexture(MemoryLabel label, ObjectCreationMode mode)
    : GUIElement(label, mode)
    , m_MipSkip(GetTextureMipLimit())
{
}

GUITexture::~GUITexture()
{
    // The element gives up its own reference to the sheet here, as BuildPropertySheet does when it
    // replaces one.
    if (m_Sheet != nullptr)
        m_Sheet->UnrefAndDelete();
    m_Sheet = nullptr;
}

template <typename TransferFunction>
void GUITexture::TransferFields(TransferFunction& transfer)
{
    Super::TransferFields(transfer);
    TransferField(transfer, "m_Texture", m_Texture);
    // The ID remap pass needs only the object reference above; the remaining fields hold no
    // instance IDs.
    if constexpr (std::is_same_v<TransferFunction, IDRemapTransfer>)
    {
        return;
    }
    else
    {
        TransferField(transfer, "m_Color", m_Color);
        TransferField(transfer, "m_PixelInset", m_PixelInset);
        TransferField(transfer, "m_LeftBorder", m_LeftBorder);
        TransferField(transfer, "m_RightBorder", m_RightBorder);
        TransferField(transfer, "m_TopBorder", m_TopBorder);
        TransferField(transfer, "m_BottomBorder", m_BottomBorder);
    }
}
VELTO_IMPLEMENT_TRANSFERS(GUITexture)

void GUITexture::CleanupClass()
{
    ForgetGUITextureMaterial();
}

// Resets colour, borders and inset but leaves the texture reference alone.
void GUITexture::ResetFields()
{
    m_Color = ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f);
    m_LeftBorder = m_RightBorder = m_TopBorder = m_BottomBorder = 0;
    m_PixelInset = Rectf();
}

void GUITexture::Reset()
{
    Super::Reset();
    ResetFields();
}

void GUITexture::OnLoaded(int32_t loadMode)
{
    Super::OnLoaded(loadMode);
    // Loading writes the fields directly and bypasses the setters, so the cached size and the
    // sheet are built here from the loaded texture.
    CacheTextureSize(GetTexture());
    BuildPropertySheet();
}

Texture* GUITexture::GetTexture() const
{
    // Resolved from the ID at each call, so the result can be null and callers must test it.
    return ObjectCast<Texture>(ResolveInstanceID(m_Texture.GetInstanceID()));
}

void GUITexture::CacheTextureSize(Texture* texture)
{
    if (texture != nullptr)
    {
        m_ImageWidth = texture->GetDataWidth();
        m_ImageHeight = texture->GetDataHeight();
        // Must be computed as in Render, or Render would see a difference and rebuild the sheet.
        // Without a texture, the last image size is kept.
        m_MipSkip = texture->HasMipMap() ? GetTextureMipLimit() : 0;
    }
    else
    {
        m_MipSkip = GetTextureMipLimit();
    }
}

void GUITexture::SetTexture(Texture* texture)
{
    // The ID must be stored first, because BuildPropertySheet fetches the texture through
    // GetTexture and not from this argument.
    m_Texture.SetInstanceID(texture != nullptr ? texture->GetInstanceID() : 0);
    CacheTextureSize(texture);
    BuildPropertySheet();
}

void GUITexture::SetColor(const ColorRGBAf& color)
{
    m_Color = color;
    BuildPropertySheet();
}

void GUITexture::BuildPropertySheet()
{
    GetGUITextureMaterial();
    Texture* texture = GetTexture();
    // Returns before the old sheet is released, so it survives a null texture. Render stops on a
    // null texture too and does not draw with it.
    if (texture == nullptr)
        return;
    if (m_Sheet != nullptr)
        m_Sheet->UnrefAndDelete();
    // A fresh sheet replaces the old one instead of being edited, so nothing from the previous
    // texture carries over.
    m_Sheet = new ShaderPropertySheet();
    SetGUITextureMainTex(*m_Sheet, texture);
}

Rectf GUITexture::GetScreenRect(const Rectf& screenRect)
{
    Vector3f p(0.0f, 0.0f, 0.0f);
    Vector3f s(1.0f, 1.0f, 1.0f);
    if (GameObject* gameObject = GetGameObject())
    {
        if (Transform* transform = gameObject->GetTransform())
        {
            p = transform->GetPosition();
            s = transform->GetLossyScale();
        }
    }
    const float w = screenRect.width;
    const float h = screenRect.height;
    // Position and scale are fractions of the screen, with the position at the centre; the inset
    // then shifts and enlarges the result in pixels. At position 0.5, 0.5 with scale 0 and inset
    // -64, -32, 128, 64 on 800 x 600, x is 400 - 64 = 336, right 464, y 268 and top 332, giving a
    // 128 x 64 rectangle.
    const float x = (p.x - s.x / 2.0f) * w + m_PixelInset.x;
    const float right = (p.x + s.x / 2.0f) * w + m_PixelInset.x + m_PixelInset.width;
    const float y = (p.y - s.y / 2.0f) * h + m_PixelInset.y;
    const float top = (p.y + s.y / 2.0f) * h + m_PixelInset.y + m_PixelInset.height;
    return Rectf(x, y, right - x, top - y);
}

void GUITexture::Render(const Rectf& screenRect, PassApplyContext& context)
{
    Texture* texture = GetTexture();
    if (texture == nullptr)
        return;
    const int32_t skip = texture->HasMipMap() ? GetTextureMipLimit() : 0;
    // The sheet's scale depends on image size and skipped mips, either of which can change without
    // a call to SetTexture. The null test covers an element whose sheet has not been built yet.
    if (texture->GetDataWidth() != m_ImageWidth || texture->GetDataHeight() != m_ImageHeight || skip != m_MipSkip ||
        m_Sheet == nullptr)
    {
        m_ImageWidth = texture->GetDataWidth();
        m_ImageHeight = texture->GetDataHeight();
        m_MipSkip = skip;
        BuildPropertySheet();
    }
    GfxDevice* device = CurrentGfxDevice();
    if (device == nullptr)
        return;
    DeviceMatrixScope matrices(*device);
    // The projection starts at 0, 0 and takes only the width and height, as GetScreenRect does, so
    // the origin of screenRect has no effect. The matrix scope is opened first, before the
    // projection is changed.
    LoadPixelOrthoProjection(Rectf(0.0f, 0.0f, screenRect.width, screenRect.height), *device, true);
    DrawQuad(GetScreenRect(screenRect), context);
}

void GUITexture::DrawQuad(const Rectf& rect, PassApplyContext& context)
{
    GfxDevice* device = CurrentGfxDevice();
    Material* material = GetGUITextureMaterial();
    if (device == nullptr || material == nullptr || m_Sheet == nullptr)
        return;
    const ColorRGBA32 color(GUIColorByte(m_Color.r), GUIColorByte(m_Color.g), GUIColorByte(m_Color.b),
                            GUIColorByte(m_Color.a));
    const float x0 = std::floor(rect.x + 0.5f);
    const float x3 = std::floor(rect.x + rect.width + 0.5f);
    const float y0 = std::floor(rect.y + 0.5f);
    const float y3 = std::floor(rect.y + rect.height + 0.5f);
    const float xs[4] = {x0, x0 + float(m_LeftBorder), x3 - float(m_RightBorder), x3};
    // Here y grows upwards, unlike in DrawGUITexture, so row 0 is the bottom border and v rises
    // with y. With y0 0, y3 100, bottom border 10 and top border 20, the rows lie at 0, 10, 80 and
    // 100.
    const float ys[4] = {y0, y0 + float(m_BottomBorder), y3 - float(m_TopBorder), y3};
    // A size not yet cached counts as 1, which avoids a division by zero. A left border of 16 on
    // an image 64 wide ends at u = 0.25.
    const float iw = m_ImageWidth > 0 ? float(m_ImageWidth) : 1.0f;
    const float ih = m_ImageHeight > 0 ? float(m_ImageHeight) : 1.0f;
    const float us[4] = {0.0f, float(m_LeftBorder) / iw, 1.0f - float(m_RightBorder) / iw, 1.0f};
    const float vs[4] = {0.0f, float(m_BottomBorder) / ih, 1.0f - float(m_TopBorder) / ih, 1.0f};
    DynamicVBO& vbo = GfxDevice::DynamicVBOInstance(*device);
    DynamicVBOChunkHandle chunk;
    // The full grid is used even without borders; the outer quads then collapse to zero area and
    // only the centre shows.
    if (!vbo.GetChunk(sizeof(GUITextureVertex), 16, 54, kPrimitiveTriangles, chunk) || chunk.vertexPointer == nullptr ||
        chunk.indexPointer == nullptr)
        return;
    auto* vertices = static_cast<GUITextureVertex*>(chunk.vertexPointer);
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            vertices[row * 4 + column] = {xs[column], ys[row], 0.0f, color, us[column], vs[row]};
    auto* indices = static_cast<uint16_t*>(chunk.indexPointer);
    for (int i = 0; i < 54; ++i)
        indices[i] = kNineSliceQuadIndices[i];
    vbo.ReleaseChunk(chunk, 16, 54);

    VertexChannelLayout layout{};
    layout.channels[kChannelPosition] = {0, 0, static_cast<uint8_t>(VertexFormat::kFloat), 3};
    layout.channels[kChannelColor] = {0, 12, static_cast<uint8_t>(VertexFormat::kUNorm8), 4};
    layout.channels[kChannelTexCoord0] = {0, 16, static_cast<uint8_t>(VertexFormat::kFloat), 2};
    constexpr uint32_t kGUIChannels = (1u << kChannelPosition) | (1u << kChannelColor) | (1u << kChannelTexCoord0);
    VertexDeclaration* declaration = device->GetVertexDeclaration(layout);
    const int32_t passCount = material->GetPassCount();
    for (int32_t i = 0; i < passCount; ++i)
    {
        const uint32_t channels = material->ApplyPass(i, context);
        if (channels == 0xFFFFFFFFu)
            continue;
        // Set again for each drawn pass, after ApplyPass, so that the draw uses this element's
        // texture and scale without writing them to the shared material.
        device->SetShaderPropertiesCopied(*m_Sheet);
        vbo.DrawChunk(chunk, channels, kGUIChannels, declaration, nullptr, 0);
    }
}
