// Natives of VeltoEngine.Renderer shared by every renderer: the enabled flag
// (whether it draws). Setting it goes through the renderer, which updates its
// scene membership.
#include "artifacts/generated/common/runtime/InternalCallRegistrar.h"

#include "Runtime/Mono/ScriptExceptions.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/renderers/Renderer.h"
#include "Scripts/VeltoEngine/Object.h"
#include "artifacts/generated/common/runtime/BindingConventions.h"

namespace
{
int32_t RendererGetEnabled(VeltoEngine::Object* self)
{
    return NativeObjectOrThrow<Renderer>(self)->GetEnabled() ? 1 : 0;
}

void RendererSetEnabled(VeltoEngine::Object* self, int32_t enabled)
{
    NativeObjectOrThrow<Renderer>(self)->SetEnabled(ScriptBoolean(enabled));
}
} // namespace

void RegisterRendererNatives()
{
    RegisterEngineNative("VeltoEngine.Renderer::get_enabled", "", &RendererGetEnabled);
    RegisterEngineNative("VeltoEngine.Renderer::set_enabled", "System.Boolean", &RendererSetEnabled);
}
