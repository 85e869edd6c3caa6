// The engine's side of the per-frame mouse-event pass: the player-loop phase
// asks whether the build wants mouse events and then calls the scripting
// interface's SendMouseEvents.DoSendMouseEvents by name with its flag.
#include "artifacts/generated/common/runtime/InternalCallRegistrar.h"

#include "Runtime/Mono/ScriptCall.h"
#include "Runtime/Mono/ScriptingClassCache.h"
#include "Runtime/services/BuildSettings.h"

bool MouseEventsWantedByBuild()
{
    const BuildSettings* build = BuildSettingsInstance();
    return build != nullptr && build->m_UsesOnMouseEvents;
}

// An exception of the pass is logged; the frame goes on.
void SendMouseEventsPass(int32_t skipRenderTextureCameras)
{
    ScriptingClassCache* classes = ScriptingClassCacheIfBuilt();
    if (classes == nullptr || classes->sendMouseEventsDoSendMouseEvents.method == nullptr)
        return;
    ScriptCall call;
    call.InitStatic(classes->sendMouseEventsDoSendMouseEvents.method);
    call.PushInt32(skipRenderTextureCameras);
    ScriptingExceptionPtr exception = nullptr;
    call.Run(&exception);
    if (exception != nullptr)
        LogScriptException(exception, 0, nullptr);
}
