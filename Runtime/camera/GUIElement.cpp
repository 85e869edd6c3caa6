/*
 * Queues elements for display, hit-tests their rectangles and draws textures as a single quad or a
 * nine-slice grid. Elements enter and leave the manager by instance ID, first into a pending list
 * and then, through ApplyPending, into the ordered set that the layer reads. The draw functions
 * with fewer parameters all end in DrawGUITexture, which fills a dynamic vertex chunk, releases
 * it, and then draws it once for each chosen material pass. One GUI material is shared by all
 * draws that bring none of their own, and it is remembered by instance ID.
 */
#include "Runtime/camera/GUIElement.h"

#include <algorithm>
#include <cmath>

#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/camera/Camera.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/graphics/Texture2D.h"
#include "Runtime/memory/MemoryManager.h"
#include "Runtime/platform/ScreenManager.h"
#include "Runtime/shaders/Material.h"
#include "Runtime/shaders/PassApplyContext.h"
#include "Runtime/shaders/ScriptMapper.h"

VELTO_IMPLEMENT_OBJECT_CLASS(GUIElement, "GUIElement", "", GUIElement::kClassID, kClassAbstract)

const uint16_t kNineSliceQuadIndices[54] = {
    0, 4, 1,  1, 4,  5, 1, 5,  2,  2, 5,  6, 2, 6,  3,  3, 6,  7,  4,  8,  5,  5,  8,  9,  5,  9,  6,
    6, 9, 10, 6, 10, 7, 7, 10, 11, 8, 12, 9, 9, 12, 13, 9, 13, 10, 10, 13, 14, 10, 14, 11, 11, 14, 15,
};

namespace
{
GUIElementManager* s_GUIElementManager = nullptr;
// An ID rather than a pointer, so a material destroyed elsewhere is noticed by a failed lookup
// instead of being used after its end. 0 means none has been made.
InstanceID s_GUITextureMaterial = 0;
// Kept out of saves and scenes.
constexpr uint32_t kGUIMaterialHideFlags = 61;

// 24-byte vertices: position, packed colour, uv0.
struct GUIVertex
{
    float x, y, z;
    ColorRGBA32 color;
    float u, v;
};
// The vertex layout in DrawGUITexture places colour at byte 12 and uv0 at byte 16, so padding or a
// new field here must be matched there.
static_assert(sizeof(GUIVertex) == 24);

const FastPropertyName& GUIMainTexName()
{
    static const FastPropertyName s_Name("_MainTex");
    return s_Name;
}

bool IsPowerOfTwoSize(int32_t n)
{
    // n & (n - 1) clears the lowest set bit, which leaves 0 only for a power of two: 256 & 255 is
    // 0, while 100 & 99 is 96. The first test keeps out 0 and negative sizes.
    return n > 0 && (n & (n - 1)) == 0;
}
} // namespace

// ---- Element ----

GUIElement::GUIElement(MemoryLabel label, ObjectCreationMode mode)
    : Behaviour(label, mode)
{
}

GUIElement::~GUIElement() = default;

// Does nothing while no manager exists, so an element enabled at that time is not queued later by
// this code.
void GUIElement::AddToManager()
{
    if (GUIElementManager* manager = GetGUIElementManager())
        manager->QueueAdd(GetInstanceID());
}

void GUIElement::RemoveFromManager()
{
    if (GUIElementManager* manager = GetGUIElementManager())
        manager->QueueRemove(GetInstanceID());
}

bool GUIElement::HitTest(const Vector2f& point, const Rectf& screenRect)
{
    const Rectf r = GetScreenRect(screenRect);
    // The half-open test gives a shared edge to one neighbour only: a rectangle at x 5 with width
    // 10 takes x 5 but not x 15. A rectangle of zero width or height is never hit.
    return r.x <= point.x && point.x < r.x + r.width && r.y <= point.y && point.y < r.y + r.height;
}

bool GUIElement::HitTest(const Vector2f& point, const Camera* camera)
{
    // With neither a camera nor a screen manager, the default-constructed rectangle is used.
    Rectf screen;
    if (camera != nullptr)
    {
        screen = camera->GetPixelRect();
    }
    else if (const ScreenManager* manager = ScreenManagerInstance())
    {
        screen = Rectf(0.0f, 0.0f, float(manager->GetWidth()), float(manager->GetHeight()));
    }
    return HitTest(point, screen);
}

// ---- Manager ----

void GUIElementManager::ApplyPending()
{
    // Operations run in the order they were queued, so the last one for an ID decides: add then
    // remove leaves it out, remove then add keeps it in. Repeated adds collapse in the set, and
    // erasing an absent ID does nothing.
    for (const PendingOperation& op : m_Pending)
    {
        if (op.add)
            m_Elements.insert(op.instanceID);
        else
            m_Elements.erase(op.instanceID);
    }
    m_Pending.clear();
}

GUIElementManager* GetGUIElementManager()
{
    return s_GUIElementManager;
}

void CreateGUIElementManager()
{
    // A second call keeps the existing manager along with its elements and queue.
    if (s_GUIElementManager == nullptr)
        s_GUIElementManager = VELTO_NEW(GUIElementManager, kMemRenderer);
}

void DestroyGUIElementManager()
{
    if (s_GUIElementManager != nullptr)
        VELTO_DELETE(s_GUIElementManager, kMemRenderer);
    s_GUIElementManager = nullptr;
}

// ---- Material ----

Material* GetGUITextureMaterial()
{
    // Looks only among objects in memory. If the remembered material is gone, control falls
    // through to make a new one.
    Object* existing = s_GUITextureMaterial != 0 ? FindInstanceIDInMemory(s_GUITextureMaterial) : nullptr;
    if (auto* material = ObjectCast<Material>(existing))
        return material;
    Shader* shader = ScriptMapper::FindShader("Hidden/Internal-GUITexture");
    if (shader == nullptr)
        return nullptr;
    Material* material = Material::CreateWithShader(shader, kGUIMaterialHideFlags);
    // A failed creation stores 0, so the next call tries again.
    s_GUITextureMaterial = material != nullptr ? material->GetInstanceID() : 0;
    return material;
}

// Destroys the shared material if it still exists and clears the ID either way, so a later
// GetGUITextureMaterial starts afresh.
void ForgetGUITextureMaterial()
{
    if (Object* material = s_GUITextureMaterial != 0 ? FindInstanceIDInMemory(s_GUITextureMaterial) : nullptr)
        DestroyObject(material);
    s_GUITextureMaterial = 0;
}

Vector2f ComputeGUITextureScale(Texture& texture)
{
    if (texture.GetDimension() != kTexDim2D)
        return Vector2f(1.0f, 1.0f);
    const int32_t imageWidth = texture.GetDataWidth();
    const int32_t imageHeight = texture.GetDataHeight();
    const int32_t width = texture.GetGPUWidth();
    const int32_t height = texture.GetGPUHeight();
    const bool npot = !IsPowerOfTwoSize(imageWidth) || !IsPowerOfTwoSize(imageHeight);
    const bool keptAtImageSize = imageWidth == width && imageHeight == height;
    // Scaling is needed only when an image with a non-power-of-two side sits in a texture of
    // another size. A 100 x 60 image in a 128 x 64 texture gives 100/128 = 0.78125 and 60/64 =
    // 0.9375 when no mip is skipped.
    if (!npot || keptAtImageSize || texture.GetLightmapFormat() == 6)
        return Vector2f(1.0f, 1.0f);
    // Both sizes are shifted by the mip limit because integer halving can change their ratio: 101
    // in 128 at limit 1 gives 50/64, not 101/128. Textures without mips ignore the limit.
    const int32_t k = texture.HasMipMap() ? GetTextureMipLimit() : 0;
    // Each shifted size stays at least 1: a mip limit past the image's own
    // size must not give a zero scale.
    const auto axis = [k](int32_t image, int32_t device)
    { return float(std::max(image >> k, 1)) / float(std::max(device >> k, 1)); };
    return Vector2f(axis(imageWidth, width), axis(imageHeight, height));
}

void SetGUITextureMainTex(ShaderPropertySheet& sheet, Texture* texture)
{
    // A null texture is still set on the sheet, but the scale and offset are then left as they
    // were.
    sheet.SetTexture(GUIMainTexName(), texture);
    if (texture == nullptr)
        return;
    const Vector2f scale = ComputeGUITextureScale(*texture);
    const float s[2] = {scale.x, scale.y};
    const float o[2] = {0.0f, 0.0f};
    sheet.SetTextureScaleOffset(GUIMainTexName(), s, o);
}

// ---- Drawing ----

void DrawGUITexture(const Rectf& screenRect, Texture* texture, const Rectf& sourceRect, int32_t leftBorder,
                    int32_t rightBorder, int32_t topBorder, int32_t bottomBorder, ColorRGBA32 color, Material* material,
                    int32_t pass)
{
    Material* guiMaterial = GetGUITextureMaterial();
    if (texture == nullptr)
    {
        VELTO_LOG_ERROR("DrawGUITexture: texture is null");
        return;
    }
    GfxDevice* device = CurrentGfxDevice();
    PassApplyContext* context = GetGlobalPassApplyContext();
    // The GUI material stands in only when the caller gave none, so a missing GUI shader does not
    // stop a draw that has its own material.
    if (material == nullptr)
        material = guiMaterial;
    if (device == nullptr || context == nullptr || material == nullptr)
        return;

    const Vector2f texel = texture->GetTexelSize();
    // sourceRect is in fractions of the image, and these factors turn it into texture coordinates.
    // They are 1 when the texel size is the reciprocal of the image size.
    const float uScale = texel.x * float(texture->GetDataWidth());
    const float vScale = texel.y * float(texture->GetDataHeight());
    // The edges are rounded, not the width, so rectangles that share an edge meet on the same
    // pixel. An x of 10.4 with width 20.3 gives left 10 and right floor(31.2) = 31, hence 21
    // pixels.
    const float left = std::floor(screenRect.x + 0.5f);
    const float right = std::floor(screenRect.x + screenRect.width + 0.5f);
    const float top = std::floor(screenRect.y + 0.5f);
    const float bottom = std::floor(screenRect.y + screenRect.height + 0.5f);
    const float uL = uScale * sourceRect.x;
    const float uR = uScale * (sourceRect.x + sourceRect.width);
    const float vB = vScale * sourceRect.y;
    const float vT = vScale * (sourceRect.y + sourceRect.height);

    const bool plain = leftBorder == 0 && rightBorder == 0 && topBorder == 0 && bottomBorder == 0;
    const uint32_t vertexCount = plain ? 4u : 16u;
    // Nine quads of two triangles each need 9 * 6 = 54 indices over the 4 x 4 grid.
    const uint32_t indexCount = plain ? 6u : 54u;
    DynamicVBO& vbo = GfxDevice::DynamicVBOInstance(*device);
    DynamicVBOChunkHandle chunk;
    if (!vbo.GetChunk(sizeof(GUIVertex), vertexCount, indexCount, kPrimitiveTriangles, chunk) ||
        chunk.vertexPointer == nullptr || chunk.indexPointer == nullptr)
        return;
    auto* vertices = static_cast<GUIVertex*>(chunk.vertexPointer);
    auto* indices = static_cast<uint16_t*>(chunk.indexPointer);
    if (plain)
    {
        vertices[0] = {left, bottom, 0.0f, color, uL, vB};
        vertices[1] = {right, bottom, 0.0f, color, uR, vB};
        vertices[2] = {left, top, 0.0f, color, uL, vT};
        vertices[3] = {right, top, 0.0f, color, uR, vT};
        // Vertices run bottom-left, bottom-right, top-left, top-right. The two triangles share the
        // diagonal from 1 to 2 and have the same winding.
        static const uint16_t kQuad[6] = {0, 2, 1, 1, 2, 3};
        for (int i = 0; i < 6; ++i)
            indices[i] = kQuad[i];
    }
    else
    {
        // Rows go from the bottom of the rectangle to the top, and y grows downwards here, so the
        // values fall while v rises. With top 0, bottom 100, top border 20 and bottom border 10,
        // ys is 100, 90, 20, 0. Borders cover as many texels as pixels, so the corners keep their
        // size and the middle stretches.
        const float ys[4] = {bottom, bottom - float(bottomBorder), top + float(topBorder), top};
        const float vs[4] = {vB, vB + float(bottomBorder) * texel.y, vT - float(topBorder) * texel.y, vT};
        const float xs[4] = {left, left + float(leftBorder), right - float(rightBorder), right};
        const float us[4] = {uL, uL + float(leftBorder) * texel.x, uR - float(rightBorder) * texel.x, uR};
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
                vertices[row * 4 + column] = {xs[column], ys[row], 0.0f, color, us[column], vs[row]};
        for (int i = 0; i < 54; ++i)
            indices[i] = kNineSliceQuadIndices[i];
    }
    // The counts must match what was written above. The chunk is released before any pass draws
    // from it, and the vertex and index pointers are not used after this.
    vbo.ReleaseChunk(chunk, vertexCount, indexCount);

    material->UnshareData();
    // The texture and its scale are written to the material itself, so they stay on a caller's
    // material after the draw.
    material->SetTexture(GUIMainTexName(), texture);
    const Vector2f scale = ComputeGUITextureScale(*texture);
    const float s[2] = {scale.x, scale.y};
    const float o[2] = {0.0f, 0.0f};
    material->SetTextureScaleOffset(GUIMainTexName(), s, o);

    const int32_t passCount = material->GetPassCount();
    // A pass past the end is logged and nothing is drawn, whereas any negative value passes this
    // test and selects all passes in the loop below.
    if (pass >= passCount)
    {
        EngineLogFormat(__FILE__, __LINE__, kLogModeError,
                        "Invalid pass number (%d) for Graphics.DrawTexture. Material=%s, npasses=%d", pass,
                        material->GetName(), passCount);
        return;
    }
    VertexChannelLayout layout{};
    layout.channels[kChannelPosition] = {0, 0, static_cast<uint8_t>(VertexFormat::kFloat), 3};
    layout.channels[kChannelColor] = {0, 12, static_cast<uint8_t>(VertexFormat::kUNorm8), 4};
    layout.channels[kChannelTexCoord0] = {0, 16, static_cast<uint8_t>(VertexFormat::kFloat), 2};
    constexpr uint32_t kGUIChannels = (1u << kChannelPosition) | (1u << kChannelColor) | (1u << kChannelTexCoord0);
    VertexDeclaration* declaration = device->GetVertexDeclaration(layout);
    for (int32_t i = 0; i < passCount; ++i)
    {
        if (pass >= 0 && pass != i)
            continue;
        const uint32_t channels = material->ApplyPass(i, *context);
        // This result from ApplyPass marks a pass that is not to be drawn; other values are the
        // channel mask given to DrawChunk.
        if (channels == 0xFFFFFFFFu)
            continue;
        vbo.DrawChunk(chunk, channels, kGUIChannels, declaration, nullptr, 0);
    }
}

void DrawGUITextureSimple(const Rectf& screenRect, Texture* texture, ColorRGBA32 color, Material* material,
                          int32_t pass)
{
    // The source rectangle 0, 0, 1, 1 covers the whole image, and four zero borders select the
    // single-quad path.
    DrawGUITexture(screenRect, texture, Rectf(0.0f, 0.0f, 1.0f, 1.0f), 0, 0, 0, 0, color, material, pass);
}

void DrawGUITextureWithBorders(const Rectf& screenRect, Texture* texture, int32_t leftBorder, int32_t rightBorder,
                               int32_t topBorder, int32_t bottomBorder, ColorRGBA32 color, Material* material,
                               int32_t pass)
{
    DrawGUITexture(screenRect, texture, Rectf(0.0f, 0.0f, 1.0f, 1.0f), leftBorder, rightBorder, topBorder, bottomBorder,
                   color, material, pass);
}
