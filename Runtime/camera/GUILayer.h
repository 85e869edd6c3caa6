#pragma once
// GUILayer: the component that lets the camera on its game object draw the
// screen-space GUI elements and answer which element lies under a screen
// point. It has no settings of its own and joins no manager. It is a class of
// its own so that looking a layer up on a camera's game object finds the
// layer, or nothing, never the camera beside it. Its class set-up makes the
// GUI element manager, its clean-up frees it. Main thread only.
#include <cstdint>

#include "Runtime/math/Rect.h"
#include "Runtime/math/Vector2.h"
#include "Runtime/objects/Behaviour.h"

class GUIElement;
struct PassApplyContext;

class GUILayer : public Behaviour
{
    VELTO_DECLARE_OBJECT_CLASS(GUILayer, Behaviour)
    VELTO_DECLARE_TRANSFERS()

    static constexpr int32_t kClassID = 92;

    GUILayer(MemoryLabel label, ObjectCreationMode mode);
    ~GUILayer() override;

    // Applies the queued element changes, then draws the elements whose layer
    // is in the mask, by ascending local z (later ones on top), with sRGB
    // writes off.
    void Render(uint32_t cullingMask, PassApplyContext& context, const Rectf& pixelRect);
    // The element under the screen point with the largest local z (ties: the
    // first in instance-ID order); elements on layer 2 are never hit. Null
    // outside the camera's viewport or without a camera.
    GUIElement* HitTest(const Vector2f& screenPoint);

    static void InitializeClass();
    static void CleanupClass();

protected:
    void AddToManager() override {}
    void RemoveFromManager() override {}
};
