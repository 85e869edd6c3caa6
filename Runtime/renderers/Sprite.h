#pragma once
// Sprite: an asset that shows a rectangle of a texture as flat geometry in the
// z = 0 plane of its own space: the rectangle in pixels, a pivot, pixels per
// world unit, nine-slice borders and the render data holding the mesh and its
// device buffers. Sprites come only from stored data.
//
// The sprite keeps a list of the sprite renderers that show it; its clean-up
// makes each of them forget the sprite. Main thread only, except
// IsRenderDataReady, which preparation jobs read.
#include <cstdint>

#include "Runtime/graphics/mesh/IntrusiveUserList.h"
#include "Runtime/math/AABB.h"
#include "Runtime/objects/NamedObject.h"
#include "Runtime/renderers/SpriteRenderData.h"

class Sprite : public NamedObject
{
    VELTO_DECLARE_OBJECT_CLASS(Sprite, NamedObject)
    VELTO_DECLARE_TRANSFERS()

public:
    static constexpr int32_t kClassID = 213;

    Sprite(MemoryLabel label, ObjectCreationMode mode);
    ~Sprite() override;

    void CleanupBeforeDestroy() override;
    void OnLoaded(int32_t loadMode) override;

    SpriteRenderData& GetRenderData() { return m_RD; }
    const SpriteRenderData& GetRenderData() const { return m_RD; }
    // Texture coordinates, then buffers (main thread, before drawing).
    void PrepareRenderData();
    bool IsRenderDataReady() const;

    AABB ComputeRectBounds(const Vector2f& offset, bool flipX, bool flipY) const;
    // The bounds other modules read (the rectangle, unflipped).
    AABB GetBounds() const { return ComputeRectBounds(Vector2f(0.0f, 0.0f), false, false); }
    // (left, bottom, right, top) in pixels.
    Vector4f ComputePadding() const;
    // (uMin, vMin, uMax, vMax); (0, 0, 1, 1) without texture.
    Vector4f ComputeOuterUV() const;
    Vector4f ComputeInnerUV() const;
    Vector2f ComputeMinSize() const { return Vector2f(m_Border.x + m_Border.z, m_Border.y + m_Border.w); }
    // The rectangle's size in world units.
    Vector2f GetSizeInUnits() const;

    // The renderers showing this sprite (their nodes' owners are the renderers).
    IntrusiveUserList& GetRendererList() { return m_Renderers; }

    Rectf m_Rect;
    Vector2f m_Offset;
    Vector4f m_Border;
    float m_PixelsToUnits = 100.0f;
    Vector2f m_Pivot;
    uint32_t m_Extrude = 0;
    bool m_IsPolygon = false;

private:
    SpriteRenderData m_RD;
    IntrusiveUserList m_Renderers;
};
