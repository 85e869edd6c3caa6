/*
 * Shifts an object so that its renderer's bounds line up with the chosen screen edges. Start calls
 * Align once and then disables the component; a later resolution change needs another call to
 * Align. The vertical and horizontal steps are independent, and each turns a bounds corner into
 * pixels, replaces one coordinate and converts back to get a world offset.
 */
#include "Scripts/Game/Menus/ScreenEdgeAnchor.h"

#include "Scripts/VeltoEngine/Application.h"
#include "Scripts/VeltoEngine/Material.h"
#include "Scripts/VeltoEngine/Renderer.h"
#include "Scripts/VeltoEngine/Transform.h"

namespace tovanix
{
using VeltoEngine::Vector3;

void ScreenEdgeAnchor::Start()
{
    Align();
    set_enabled(false);
}

void ScreenEdgeAnchor::Align()
{
    Ref<VeltoEngine::Renderer> renderer = GetComponent<VeltoEngine::Renderer>();
    Ref<VeltoEngine::Transform> own = get_transform();
    const float width = static_cast<float>(VeltoEngine::Screen::get_width());
    const float height = static_cast<float>(VeltoEngine::Screen::get_height());
    // Each step reads the bounds afresh: an earlier step may have moved them.
    if (vertical == 1 || vertical == 2)
    {
        const VeltoEngine::Bounds bounds = renderer->get_bounds();
        // The top edge uses the upper corner of the bounds and the bottom edge the lower one.
        const Vector3 corner = vertical == 1 ? bounds.GetMax() : bounds.GetMin();
        const Vector3 onScreen = view->WorldToScreenPoint(corner);
        // Keeping onScreen.z converts back at the corner's own depth, without which a perspective
        // camera would give the wrong distance. On a 600 pixel high screen with marginY -10, a top
        // corner at 580 is sent to 590; a positive margin would push it past the top edge.
        const Vector3 target =
            view->ScreenToWorldPoint(Vector3(onScreen.x, vertical == 1 ? height + marginY : marginY, onScreen.z));
        own->set_position(own->get_position() + Vector3(0.0f, target.y - corner.y, 0.0f));
    }
    if (horizontal == 2 || horizontal == 1)
    {
        const VeltoEngine::Bounds bounds = renderer->get_bounds();
        // The codes run the other way round from the vertical ones: here 2, the right edge, takes
        // the upper corner.
        const Vector3 corner = horizontal == 2 ? bounds.GetMax() : bounds.GetMin();
        const Vector3 onScreen = view->WorldToScreenPoint(corner);
        const Vector3 target =
            view->ScreenToWorldPoint(Vector3(horizontal == 2 ? width + marginX : marginX, onScreen.y, onScreen.z));
        own->set_position(own->get_position() + Vector3(target.x - corner.x, 0.0f, 0.0f));
    }
}

void ScreenEdgeAnchor::DescribeClass(ambrel::ClassBuilder<ScreenEdgeAnchor>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(ScreenEdgeAnchor, view)
        .VELTO_FIELD(ScreenEdgeAnchor, vertical)
        .VELTO_FIELD(ScreenEdgeAnchor, horizontal)
        .VELTO_FIELD(ScreenEdgeAnchor, marginX)
        .VELTO_FIELD(ScreenEdgeAnchor, marginY)
        .VELTO_METHOD(ScreenEdgeAnchor, Align);
}
} // namespace tovanix
