#pragma once
// GUIClipState: the stack of clip rectangles of one display's GUI together
// with the GUI matrix. Every piece of GUI code begins it for the event being
// dispatched and ends it afterwards; pushes and pops in between move the
// event's pointer position into the innermost clip's coordinates and keep
// track of whether the pointer lies inside that clip's visible area.
//
// Coordinates: the root entry covers (-10000, -10000, 20000, 20000) with a
// scroll offset of (10000, 10000), so root coordinates equal screen (GUI)
// coordinates. A pushed clip's physical rect is already cut to its parent; what
// the parent cut away on the left and top moves into the scroll offset, so the
// child's content does not shift on screen.
//
// Errors (bad pushes and pops, unbalanced code, a singular matrix) are logged
// and leave the stack as it was. In the repaint event every change of the top
// entry or the matrix also sets up the current graphics device. Main thread
// only.
#include <cstdint>
#include <vector>

#include "Runtime/Mono/GUIInputEvent.h"
#include "Runtime/math/Matrix4x4.h"
#include "Runtime/math/Rect.h"
#include "Runtime/math/Vector2.h"

struct GUIClipEntry
{
    Rectf physicalRect;
    Vector2f scrollOffset{0.0f, 0.0f};
    Vector2f renderOffset{0.0f, 0.0f};
};

class GUIClipState
{
public:
    GUIClipState();

    void BeginClip(GUIInputEvent& event);
    // Reports unbalanced pushes (except in ignored and used events), removes
    // the root and gives the event back its absolute position and delta.
    void EndClip(GUIInputEvent& event);
    // After an exception in GUI code: empties the stack without any message.
    void ClearClipStack() { m_Entries.clear(); }
    void PushClip(GUIInputEvent& event, const Rectf& rect, const Vector2f& scrollOffset, const Vector2f& renderOffset,
                  bool resetOffset);
    void PopClip(GUIInputEvent& event);
    // A matrix that cannot be inverted is refused with an error; the old one
    // stays in force.
    void SetGUIMatrix(GUIInputEvent& event, const Matrix4x4f& matrix);

    // The absolute point in the top entry's coordinates; (0, 0) on an empty stack.
    Vector2f ClipPoint(const Vector2f& absolutePoint) const;

    // Stores the device's clip-texture matrix for a rect in current GUI
    // coordinates: inside the rect the clip texture's opaque interior is
    // sampled, outside its transparent border. Nothing without a device.
    static void SetClipTextureMatrix(const Rectf& rect);

    size_t GetCount() const { return m_Entries.size(); }
    const GUIClipEntry& GetTop() const { return m_Entries.back(); }
    const Rectf& GetVisibleRect() const { return m_VisibleRect; }
    bool GetMouseInsideClip() const { return m_MouseInsideClip; }
    const Matrix4x4f& GetGUIMatrix() const { return m_GUIMatrix; }
    const Vector2f& GetAbsoluteMouse() const { return m_AbsoluteMouse; }

private:
    void ApplyClip(GUIInputEvent& event);
    // The event's pointer position and delta in the top entry's space, and
    // whether the pointer lies inside its physical rect.
    void UpdateMouse(GUIInputEvent& event);
    // In the repaint event: the viewport, projection and clip-texture matrix
    // that make the top entry's visible rect cover its physical rect.
    void ApplyClipToDevice() const;

    std::vector<GUIClipEntry> m_Entries;
    Matrix4x4f m_GUIMatrix;
    Matrix4x4f m_InverseGUIMatrix;
    Vector2f m_AbsoluteMouse{0.0f, 0.0f};
    Vector2f m_AbsolutePreviousMouse{0.0f, 0.0f};
    Rectf m_VisibleRect;
    bool m_MouseInsideClip = true;
};
