/*
 * Keeps the clip stack and rewrites the current event's pointer fields to match its top entry.
 * BeginClip saves the absolute pointer positions and pushes the root; while the stack holds an
 * entry, a push, pop or accepted matrix change ends in ApplyClip, which recomputes the pointer,
 * the visible rect and, on repaint, the device's matrices. The recomputation starts from the saved
 * absolute positions, so nothing accumulates and a pop brings back the parent's values. EndClip
 * puts the absolute position and delta back into the event.
 */
#include "Runtime/IMGUI/GUIClip.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/graphics/RenderTexture.h"
#include "Runtime/math/Quaternion.h"
#include "Runtime/platform/ScreenManager.h"

namespace
{
constexpr int64_t kEventIgnore = 11;
constexpr int64_t kEventUsed = 12;
constexpr int64_t kEventScrollWheel = 6;
constexpr int64_t kEventRepaint = 7;
// Row of "velto_GUIClipTextureMatrix" among the device's built-in matrices.
constexpr int32_t kBuiltinMatrixGUIClipTexture = 14;

// The point mapped by the matrix with perspective division; a w this close to
// zero would blow up, so the point collapses to the origin instead.
Vector2f MapPoint(const Matrix4x4f& m, const Vector2f& p)
{
    // The point is taken at z = 0, so the matrix's third column plays no part.
    const float x = m.Get(0, 0) * p.x + m.Get(0, 1) * p.y + m.Get(0, 3);
    const float y = m.Get(1, 0) * p.x + m.Get(1, 1) * p.y + m.Get(1, 3);
    const float w = m.Get(3, 0) * p.x + m.Get(3, 1) * p.y + m.Get(3, 3);
    if (std::fabs(w) <= 1e-7f)
        return Vector2f(0.0f, 0.0f);
    return Vector2f(x / w, y / w);
}

GUIClipEntry RootEntry()
{
    GUIClipEntry root;
    root.physicalRect = Rectf(-10000.0f, -10000.0f, 20000.0f, 20000.0f);
    root.scrollOffset = Vector2f(10000.0f, 10000.0f);
    return root;
}
} // namespace

GUIClipState::GUIClipState()
{
    m_GUIMatrix.MakeIdentity();
    m_InverseGUIMatrix.MakeIdentity();
}

void GUIClipState::BeginClip(GUIInputEvent& event)
{
    // Both absolute positions must be saved before ApplyClip runs, because it overwrites the
    // event's position and delta.
    m_AbsoluteMouse = event.m_MousePosition;
    m_AbsolutePreviousMouse =
        Vector2f(event.m_MousePosition.x - event.m_Delta.x, event.m_MousePosition.y - event.m_Delta.y);
    m_GUIMatrix.MakeIdentity();
    m_InverseGUIMatrix.MakeIdentity();
    // Clearing first drops any entries that an earlier, unbalanced pass left behind.
    m_Entries.clear();
    m_Entries.push_back(RootEntry());
    ApplyClip(event);
}

void GUIClipState::EndClip(GUIInputEvent& event)
{
    if (event.m_Type != kEventIgnore && event.m_Type != kEventUsed)
    {
        if (m_Entries.empty())
        {
            VELTO_LOG_ERROR(
                "GUI Error: You are popping more GUIClips than you are pushing. Make sure they are balanced)");
            return;
        }
        if (m_Entries.size() > 1)
            VELTO_LOG_ERROR(
                "GUI Error: You are pushing more GUIClips than you are popping. Make sure they are balanced)");
    }
    if (!m_Entries.empty())
        m_Entries.pop_back();
    event.m_MousePosition = m_AbsoluteMouse;
    event.m_Delta =
        Vector2f(m_AbsoluteMouse.x - m_AbsolutePreviousMouse.x, m_AbsoluteMouse.y - m_AbsolutePreviousMouse.y);
}

void GUIClipState::PushClip(GUIInputEvent& event, const Rectf& rect, const Vector2f& pushedScroll,
                            const Vector2f& renderOffset, bool resetOffset)
{
    if (m_Entries.empty())
    {
        VELTO_LOG_ERROR("GUIClip pushing empty stack not allowed.");
        return;
    }
    const GUIClipEntry parent = m_Entries.back();
    const Rectf& p = parent.physicalRect;
    Vector2f scroll = pushedScroll;

    // The edge in the coordinates of the physical rects. If the parent's physical x is 100 with no
    // scroll and rect.x is -20, left comes to 80; the cut below moves it to 100 and adds -20 to
    // the scroll. ClipPoint then maps x = 100 to 100 + 20 - 100 = 20, which is 20 units into the
    // child, as if nothing had been cut.
    float left = rect.x + p.x + parent.scrollOffset.x;
    if (p.x > left)
    {
        scroll.x += left - p.x;
        left = p.x;
    }
    float top = rect.y + p.y + parent.scrollOffset.y;
    if (p.y > top)
    {
        scroll.y += top - p.y;
        top = p.y;
    }
    const float right = std::min(parent.scrollOffset.x + p.x + rect.x + rect.width, p.x + p.width);
    const float bottom = std::min(parent.scrollOffset.y + p.y + rect.y + rect.height, p.y + p.height);
    // A rect wholly outside its parent would give a right edge before the left one; the max turns
    // that into width 0 instead of a negative width.
    const float width = std::max(left, right) - left;
    const float height = std::max(top, bottom) - top;

    GUIClipEntry entry;
    if (!resetOffset)
    {
        entry.physicalRect = Rectf(left, top, width, height);
        entry.scrollOffset = scroll;
        entry.renderOffset = Vector2f(parent.renderOffset.x + renderOffset.x, parent.renderOffset.y + renderOffset.y);
    }
    else
    {
        // The level undoes the GUI matrix's scale and translation, so what is
        // drawn in it keeps its size on screen.
        const float kx = 1.0f / (m_GUIMatrix.Get(0, 0) + 1e-6f);
        const float ky = 1.0f / (m_GUIMatrix.Get(1, 1) + 1e-6f);
        // The small term added to the scales above keeps the division finite for a scale of
        // exactly 0, which an invertible matrix can have, such as a quarter turn.
        entry.scrollOffset = Vector2f(m_GUIMatrix.Get(0, 3) * kx, m_GUIMatrix.Get(1, 3) * ky);
        // The rect shrinks or grows about its own centre: at scale 2, a span from 0 to 100 becomes
        // roughly 25 to 75.
        entry.physicalRect =
            Rectf(left + width * (1.0f - kx) * 0.5f, top + height * (1.0f - ky) * 0.5f, width * kx, height * ky);
        // Built from this level alone; unlike the branch above, the parent's render offset is not
        // added.
        entry.renderOffset = Vector2f(renderOffset.x + entry.scrollOffset.x + entry.physicalRect.x,
                                      renderOffset.y + entry.scrollOffset.y + entry.physicalRect.y);
    }
    m_Entries.push_back(entry);
    ApplyClip(event);
}

void GUIClipState::PopClip(GUIInputEvent& event)
{
    // The root entry cannot be popped here; taking it off is left to EndClip.
    if (m_Entries.size() < 2)
    {
        VELTO_LOG_ERROR("Invalid GUIClip stack popping");
        return;
    }
    m_Entries.pop_back();
    ApplyClip(event);
}

void GUIClipState::SetGUIMatrix(GUIInputEvent& event, const Matrix4x4f& matrix)
{
    // The inverse goes into a local first, so a refused matrix leaves both members untouched and
    // they stay a matching pair.
    Matrix4x4f inverse;
    if (!InverseOfMatrix4x4(matrix, inverse))
    {
        VELTO_LOG_ERROR("Ignoring invalid matrix assinged to GUI.matrix - the matrix needs to be invertible. Did you "
                        "scale by 0 on Z-axis?");
        return;
    }
    m_GUIMatrix = matrix;
    m_InverseGUIMatrix = inverse;
    // ApplyClip reads the top entry, so on an empty stack the matrix is only stored. The next
    // BeginClip resets it to identity.
    if (!m_Entries.empty())
        ApplyClip(event);
}

Vector2f GUIClipState::ClipPoint(const Vector2f& absolutePoint) const
{
    if (m_Entries.empty())
        return Vector2f(0.0f, 0.0f);
    const GUIClipEntry& top = m_Entries.back();
    const Vector2f mapped = MapPoint(m_InverseGUIMatrix, absolutePoint);
    // With an identity matrix, physical x 100 and scroll -20, the absolute x 130 gives 130 + 20 -
    // 100 = 50.
    return Vector2f(mapped.x - top.scrollOffset.x - top.physicalRect.x,
                    mapped.y - top.scrollOffset.y - top.physicalRect.y);
}

// Needs at least one entry on the stack, since it and its helpers read the top one unchecked.
void GUIClipState::ApplyClip(GUIInputEvent& event)
{
    UpdateMouse(event);
    const GUIClipEntry& top = m_Entries.back();
    // The visible rect is in the clip's own coordinates: a scroll of -20 after a cut on the left
    // makes it start at x = 20.
    m_VisibleRect = Rectf(-top.scrollOffset.x, -top.scrollOffset.y, top.physicalRect.width, top.physicalRect.height);
    if (event.m_Type == kEventRepaint)
        ApplyClipToDevice();
}

void GUIClipState::UpdateMouse(GUIInputEvent& event)
{
    event.m_MousePosition = ClipPoint(m_AbsoluteMouse);
    const Vector2f mapped = MapPoint(m_InverseGUIMatrix, m_AbsoluteMouse);
    const Rectf& r = m_Entries.back().physicalRect;
    // The physical rect is half-open and compared before scroll is taken off, so a clip of zero
    // width or height never contains the pointer.
    m_MouseInsideClip = r.x <= mapped.x && mapped.x < r.x + r.width && r.y <= mapped.y && mapped.y < r.y + r.height;
    // The scroll wheel's delta is the scroll amount, not a pointer movement.
    if (event.m_Type != kEventScrollWheel)
    {
        // The earlier position goes through the same matrix and clip as the current one, so
        // offsets cancel and only scale remains: at scale 2, a movement of 10 becomes a delta of
        // 5.
        const Vector2f previous = ClipPoint(m_AbsolutePreviousMouse);
        event.m_Delta = Vector2f(event.m_MousePosition.x - previous.x, event.m_MousePosition.y - previous.y);
    }
}

void GUIClipState::ApplyClipToDevice() const
{
    GfxDevice* device = CurrentGfxDevice();
    if (device == nullptr)
        return;
    const GUIClipEntry& top = m_Entries.back();
    const Rectf& r = top.physicalRect;
    const float width = std::max(r.width, 0.0f);
    const float height = std::max(r.height, 0.0f);
    float targetWidth = 0.0f;
    float targetHeight = 0.0f;
    // An active render texture takes precedence over the screen; with neither, the sizes stay 0
    // and the device is left alone.
    if (RenderTexture* target = RenderTexture::GetActive())
    {
        targetWidth = static_cast<float>(target->GetDataWidth());
        targetHeight = static_cast<float>(target->GetDataHeight());
    }
    else if (ScreenManager* screen = ScreenManagerInstance())
    {
        targetWidth = static_cast<float>(screen->GetWidth());
        targetHeight = static_cast<float>(screen->GetHeight());
    }
    // A target without pixels has nothing to project onto.
    if (targetWidth <= 0.0f || targetHeight <= 0.0f)
        return;

    // The scale makes up for the projection spanning only the clip's size. A clip 200 wide on a
    // target 800 wide gives sx = 0.25, so the 200 projected units hold 800 GUI units and, under an
    // identity matrix, one GUI unit covers one pixel.
    const float sx = width / targetWidth;
    const float sy = height / targetHeight;
    const Vector2f origin = MapPoint(m_GUIMatrix, Vector2f(r.x - top.renderOffset.x, r.y - top.renderOffset.y));
    const Vector2f visibleOrigin = MapPoint(m_GUIMatrix, Vector2f(-top.scrollOffset.x, -top.scrollOffset.y));
    Matrix4x4f placement;
    placement.SetTRS(Vector3f(sx * origin.x, sy * origin.y, 0.0f), Quaternionf::Identity(), Vector3f(sx, sy, 1.0f));
    Matrix4x4f model;
    MatrixProduct4x4(placement, m_GUIMatrix, model);

    GfxRect viewport;
    // The viewport takes the size of the whole target, not of the clip; the visible rect's limits
    // reach the device through the clip-texture matrix stored last.
    viewport.width = static_cast<int32_t>(targetWidth);
    viewport.height = static_cast<int32_t>(targetHeight);
    device->SetViewport(viewport);
    const float pixelsPerPoint = 1.0f;
    const float left = sx * visibleOrigin.x;
    const float topEdge = sy * visibleOrigin.y;
    Matrix4x4f ortho;
    // The larger y is passed as the bottom edge, so y grows downwards as in GUI coordinates.
    ortho.MakeOrthographic(left, left + r.width / pixelsPerPoint, topEdge + r.height / pixelsPerPoint, topEdge, -1.0f,
                           100.0f);
    Matrix4x4f projection;
    MatrixProduct4x4(ortho, model, projection);
    device->StoreProjection(projection);
    Matrix4x4f identity;
    // The projection already contains the GUI matrix and the placement, so the view adds nothing.
    identity.MakeIdentity();
    device->StoreViewTransform(identity);
    SetClipTextureMatrix(m_VisibleRect);
}

void GUIClipState::SetClipTextureMatrix(const Rectf& rect)
{
    GfxDevice* device = CurrentGfxDevice();
    if (device == nullptr)
        return;
    // The rect's span maps to 0.0625 up to 0.9375 of the texture. For x = 20 and width 80, sx is
    // 0.0109375, so 20 lands on 0.0625 and 100 on 0.9375.
    const float sx = rect.width > 0.0f ? 0.875f / rect.width : std::numeric_limits<float>::infinity();
    const float sy = rect.height > 0.0f ? 0.875f / rect.height : std::numeric_limits<float>::infinity();
    Matrix4x4f m;
    m.MakeIdentity();
    m.Get(0, 0) = sx;
    m.Get(0, 3) = 0.0625f - rect.x * sx;
    m.Get(1, 1) = sy;
    m.Get(1, 3) = 0.0625f - rect.y * sy;
    // The third row yields a constant 1, whatever z comes in.
    m.Get(2, 2) = 0.0f;
    m.Get(2, 3) = 1.0f;
    device->GetBuiltinState().matrices[kBuiltinMatrixGUIClipTexture] = m;
}
