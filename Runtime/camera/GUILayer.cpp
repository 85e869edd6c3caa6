/*
 * Draws the enabled GUI elements for a camera and finds the topmost one under a screen point.
 * Render first brings the manager's set up to date, then sorts and filters its elements; HitTest
 * walks the same set without applying the queue. Both order elements by local z and filter them by
 * game object layer, so what is drawn on top is also preferred by the hit test. The element
 * manager is shared by all layers and lives from class set-up to class clean-up.
 */
#include "Runtime/camera/GUILayer.h"

#include <algorithm>
#include <vector>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/camera/Camera.h"
#include "Runtime/camera/GUIElement.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/objects/serialize/ObjectTransfer.h"
#include "Runtime/platform/ScreenManager.h"
#include "Runtime/transform/Transform.h"

VELTO_IMPLEMENT_OBJECT_CLASS_WITH_CALLBACKS(GUILayer, "GUILayer", "", GUILayer::kClassID, kClassFlagsNone,
                                            &GUILayer::InitializeClass, nullptr, &GUILayer::CleanupClass)

namespace
{
constexpr uint32_t kIgnoreRaycastLayerBit = 1u << 2;

// Uses the local position, so a parent's z has no effect on the order. An element without a game
// object or transform counts as 0.
float GUIElementLocalZ(GUIElement& element)
{
    GameObject* gameObject = element.GetGameObject();
    Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    return transform != nullptr ? transform->GetLocalPosition().z : 0.0f;
}

bool GUIElementInMask(GUIElement& element, uint32_t mask)
{
    GameObject* gameObject = element.GetGameObject();
    // The range test comes before the shift because shifting a 32-bit value by 32 or more is
    // undefined. Layer 5, for example, tests bit value 32.
    return gameObject != nullptr && gameObject->GetLayer() < 32 && (mask & (1u << gameObject->GetLayer())) != 0;
}
} // namespace

GUILayer::GUILayer(MemoryLabel label, ObjectCreationMode mode)
    : Behaviour(label, mode)
{
}

GUILayer::~GUILayer() = default;

template <typename TransferFunction>
void GUILayer::TransferFields(TransferFunction& transfer)
{
    Super::TransferFields(transfer);
}

VELTO_IMPLEMENT_TRANSFERS(GUILayer)

void GUILayer::InitializeClass()
{
    CreateGUIElementManager();
}

void GUILayer::CleanupClass()
{
    DestroyGUIElementManager();
}

void GUILayer::Render(uint32_t cullingMask, PassApplyContext& context, const Rectf& pixelRect)
{
    GUIElementManager* manager = GetGUIElementManager();
    GfxDevice* device = CurrentGfxDevice();
    if (manager == nullptr || device == nullptr)
        return;
    // Must run before the set is read, or elements enabled since the last render would be missing
    // and disabled ones still drawn. It also runs when the set turns out empty, so the queue does
    // not grow.
    manager->ApplyPending();
    if (manager->GetElements().empty())
        return;
    // An ID that no longer resolves (an element destroyed without leaving
    // the set) is skipped.
    std::vector<GUIElement*> elements;
    elements.reserve(manager->GetElements().size());
    for (int32_t id : manager->GetElements())
        if (auto* element = ObjectCast<GUIElement>(ResolveInstanceID(id)))
            elements.push_back(element);
    // The set yields ascending IDs and the sort is stable, so elements of equal z are drawn in ID
    // order and do not swap between frames.
    std::stable_sort(elements.begin(), elements.end(),
                     [](GUIElement* a, GUIElement* b) { return GUIElementLocalZ(*a) < GUIElementLocalZ(*b); });
    // The previous sRGB write state is saved here and put back after the last element, so later
    // draws are unaffected.
    const bool srgb = device->GetSRGBWrite();
    device->SetSRGBWrite(false);
    for (GUIElement* element : elements)
        if (GUIElementInMask(*element, cullingMask))
            element->Render(pixelRect, context);
    device->SetSRGBWrite(srgb);
}

GUIElement* GUILayer::HitTest(const Vector2f& screenPoint)
{
    GameObject* gameObject = GetGameObject();
    auto* camera = gameObject != nullptr
                       ? static_cast<Camera*>(gameObject->FindComponentOfType(Camera::GetClassInfoStatic()))
                       : nullptr;
    GUIElementManager* manager = GetGUIElementManager();
    if (camera == nullptr || manager == nullptr)
        return nullptr;
    const Vector3f viewport =
        camera->ScreenToViewportPoint(Vector3f(screenPoint.x, screenPoint.y, camera->GetNearClipPlane()));
    // Written as a negated range test so that a NaN coordinate is also rejected. The upper bounds
    // are exclusive, like those of the element rectangles.
    if (!(viewport.x >= 0.0f && viewport.x < 1.0f && viewport.y >= 0.0f && viewport.y < 1.0f))
        return nullptr;
    const Rectf reference = camera->GetPixelRect();
    float screenWidth = 0.0f;
    float screenHeight = 0.0f;
    if (const ScreenManager* screen = ScreenManagerInstance())
    {
        screenWidth = float(screen->GetWidth());
        screenHeight = float(screen->GetHeight());
    }
    // The viewport fraction is scaled to screen pixels: (0.25, 0.5) on an 800 x 600 screen becomes
    // (200, 300).
    const Vector2f point(viewport.x * screenWidth, viewport.y * screenHeight);
    // Clears only bit 2 of the culling mask: a mask of 7 becomes 3.
    const uint32_t mask = camera->GetCullingMask() & ~kIgnoreRaycastLayerBit;
    GUIElement* best = nullptr;
    float bestZ = 0.0f;
    for (int32_t id : manager->GetElements())
    {
        auto* element = ObjectCast<GUIElement>(ResolveInstanceID(id));
        if (element == nullptr || !GUIElementInMask(*element, mask) || !element->HitTest(point, reference))
            continue;
        const float z = GUIElementLocalZ(*element);
        // The strict comparison keeps the earlier element on equal z. The null test lets the first
        // hit win even when its z is negative.
        if (best == nullptr || z > bestZ)
        {
            best = element;
            bestZ = z;
        }
    }
    return best;
}
