/*
 * Puts the main camera straight onto one of two stored position and size pairs, through one helper
 * that looks the camera up on each call.
 */
#include "Scripts/Game/Flow/CameraZoom.h"

#include <string>

#include "Scripts/Game/GameSupport.h"
#include "Scripts/VeltoEngine/Camera.h"
#include "Scripts/VeltoEngine/Debug.h"
#include "Scripts/VeltoEngine/Transform.h"

namespace tovanix
{
// The caller's name only serves the error text, such as "CameraZoom::ApplyBuildView(): there is no
// main camera".
void CameraZoom::ApplyView(VeltoEngine::Vector3 position, float size, const char* caller)
{
    Ref<VeltoEngine::Camera> camera = VeltoEngine::Camera::get_main();
    // Tested before either setter, so without a camera neither half of the view is applied.
    if (!VeltoEngine::Object::Exists(camera))
    {
        VeltoEngine::Debug::LogAsError(
            Ref<System::Object>(Text(std::string("CameraZoom::") + caller + "(): there is no main camera")));
        return;
    }
    camera->get_transform()->set_position(position);
    camera->set_orthographicSize(size);
}

void CameraZoom::ApplyBuildView()
{
    ApplyView(buildPosition, buildSize, "ApplyBuildView");
}

void CameraZoom::ApplyDefaultView()
{
    ApplyView(defaultPosition, defaultSize, "ApplyDefaultView");
}

void CameraZoom::DescribeClass(ambrel::ClassBuilder<CameraZoom>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(CameraZoom, defaultPosition)
        .VELTO_FIELD(CameraZoom, defaultSize)
        .VELTO_FIELD(CameraZoom, buildPosition)
        .VELTO_FIELD(CameraZoom, buildSize)
        .VELTO_METHOD(CameraZoom, ApplyBuildView)
        .VELTO_METHOD(CameraZoom, ApplyDefaultView);
}
} // namespace tovanix
