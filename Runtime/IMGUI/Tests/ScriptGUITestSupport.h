#pragma once
// The script-component world the script-side GUI tests run in: the world
// itself, the natives their GUI code, styles, skins, input, texts and
// preferences reach, the screen manager, and an empty GUI event queue.
#include "Runtime/Mono/Tests/ScriptComponentTestSupport.h"
#include "Runtime/platform/GUIEventQueue.h"
#include "Runtime/platform/ScreenManager.h"
#include "artifacts/generated/common/runtime/InternalCallRegistrar.h"

inline void PrepareScriptGUIWorld()
{
    EnsureScriptComponentWorld();
    RegisterIMGUINatives();
    RegisterGUINatives();
    RegisterGUIStyleNatives();
    RegisterApplicationNatives();
    RegisterPreferenceNatives();
    RegisterInputNatives();
    RegisterTextRenderingNatives();
    RegisterScriptableObjectNatives();
    RegisterObjectNatives();
    CreateScreenManager();
    GUIEventQueue::Instance().Clear();
}
