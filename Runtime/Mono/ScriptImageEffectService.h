#pragma once
// Script components as image effects. A script component whose class has an
// "OnRenderImage" method joins the image-effect chain of the camera on its
// game object while it is enabled; the script layer tells the owner when
// that changes and the owner keeps the camera's lists.
//
// Owner: the camera module (RegisterCameraServices). Main thread only, like
// the enable and disable steps that call it. Null object: does nothing (no
// camera module, so no chain to join) and logs "MonoBehaviour: no
// ScriptImageEffects, image-effect registration skipped" once.
#include "Runtime/core/Utilities/OwnerService.h"

class MonoBehaviour;

class IScriptImageEffectService
{
public:
    virtual ~IScriptImageEffectService() = default;
    // The component was enabled (its OnEnable has run) and has "OnRenderImage".
    virtual void ScriptImageEffectEnabled(MonoBehaviour& behaviour) = 0;
    // The component is being disabled or destroyed.
    virtual void ScriptImageEffectDisabled(MonoBehaviour& behaviour) = 0;
};

OwnerServiceSlot<IScriptImageEffectService>& ScriptImageEffectServiceSlot();
