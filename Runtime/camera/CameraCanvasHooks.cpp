/*
 * Holds the per-camera list in a function-local static, so it exists whenever other code first
 * registers.
 */
#include "Runtime/camera/CameraCanvasHooks.h"

#include "Runtime/Mono/PlayerLoop.h"

FixedCallbackList<Camera*>& CameraBeforeCullingCallbacks()
{
    static FixedCallbackList<Camera*> s_List;
    return s_List;
}

void RunCanvasHooksBeforeCulling(Camera& camera)
{
    RenderScreenSpaceHooksA();
    CameraBeforeCullingCallbacks().Invoke(&camera);
}
