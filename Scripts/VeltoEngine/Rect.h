#pragma once
// VeltoEngine.Rect: a rectangle as its minimum corner and size (x, y, width,
// height; 16 bytes). Left and bottom edges are inside, right and top edges
// outside; a negative size contains nothing until WithPositiveSize.
#include <cstdint>

#include "Platform/ambrel/ManagedObject.h"
#include "Scripts/VeltoEngine/Vector2.h"
#include "Scripts/VeltoEngine/Vector3.h"

namespace VeltoEngine
{
struct Rect
{
    float m_XMin, m_YMin, m_Width, m_Height;

    Rect() = default;
    constexpr Rect(float x, float y, float width, float height)
        : m_XMin(x)
        , m_YMin(y)
        , m_Width(width)
        , m_Height(height)
    {
    }

    void Set(float x, float y, float width, float height);
    static Rect FromMinMax(float xmin, float ymin, float xmax, float ymax);
    float GetX() const;
    void SetX(float value);
    float GetY() const;
    void SetY(float value);
    float GetWidth() const;
    void SetWidth(float value);
    float GetHeight() const;
    void SetHeight(float value);
    Vector2 GetPosition() const;
    Vector2 GetMin() const;
    Vector2 GetSize() const;
    Vector2 GetCenter() const;
    Vector2 GetMax() const;
    float GetXMin() const;
    float GetYMin() const;
    float GetXMax() const;
    float GetYMax() const;
    // Keep the opposite edge where it is.
    void SetXMin(float value);
    void SetYMin(float value);
    void SetXMax(float value);
    void SetYMax(float value);
    bool ContainsPoint(Vector2 p) const;
    bool ContainsPoint3(Vector3 p) const;
    static Rect WithPositiveSize(Rect r);
    // Strict: rectangles that only touch do not overlap.
    bool OverlapsRect(Rect other) const;
    bool OverlapsRectOrderingFirst(Rect other, bool orderFirst) const;
    // Exact on all four fields.
    static bool Equal(Rect a, Rect b);
    static bool NotEqual(Rect a, Rect b);

    int32_t GetHashCode() const;
    bool Equals(Ref<System::Object> other) const;
    Ref<System::String> ToString() const;
};
static_assert(sizeof(Rect) == 16);
} // namespace VeltoEngine
