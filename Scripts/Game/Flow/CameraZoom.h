#pragma once
// tovanix.CameraZoom: two stored views of the battlefield's main camera, each
// a position and an orthographic size. The default view is what the player
// sees; the build view is the one the radial research menu is laid out for,
// so the menu can sit where the research object appears in it. Both views are
// scene data. Applying a view moves the main camera at once. Main thread only.
#include "Scripts/VeltoEngine/MonoBehaviour.h"
#include "Scripts/VeltoEngine/Vector3.h"

namespace tovanix
{
class CameraZoom : public VeltoEngine::MonoBehaviour
{
public:
    VeltoEngine::Vector3 defaultPosition{0.0f, 10.0f, 0.0f};
    float defaultSize = 5.0f;
    VeltoEngine::Vector3 buildPosition{0.0f, 10.0f, 0.0f};
    float buildSize = 5.0f;

    // Without a main camera each logs an error and moves nothing.
    void ApplyBuildView();
    void ApplyDefaultView();

    static void DescribeClass(ambrel::ClassBuilder<CameraZoom>& c);

private:
    void ApplyView(VeltoEngine::Vector3 position, float size, const char* caller);
};
} // namespace tovanix
