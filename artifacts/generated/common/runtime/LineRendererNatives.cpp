// Natives of VeltoEngine.LineRenderer and VeltoEngine.TrailRenderer: the
// laser beams' widths and positions and a trail's lifetime. The renderers
// do the work (copy-on-write, the out-of-range message); what is left here is
// resolving the script object and reading the script array.
#include "artifacts/generated/common/runtime/InternalCallRegistrar.h"

#include "Runtime/Mono/ScriptExceptions.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/renderers/LineRenderer.h"
#include "Runtime/renderers/TrailRenderer.h"
#include "Scripts/VeltoEngine/Object.h"
#include "artifacts/generated/common/runtime/BindingConventions.h"

namespace
{
using ScriptRenderer = VeltoEngine::Object;

// Resolves the script object for the LineRenderer setters. It goes through NativeObjectOrThrow, so
// the callers use the result without a null check of their own.
LineRenderer* LineNativesSelf(ScriptRenderer* self)
{
    return NativeObjectOrThrow<LineRenderer>(self);
}

void LineRendererSetStartWidth(ScriptRenderer* self, float width)
{
    LineNativesSelf(self)->SetStartWidth(width);
}

void LineRendererSetEndWidth(ScriptRenderer* self, float width)
{
    LineNativesSelf(self)->SetEndWidth(width);
}

void LineRendererSetPosition(ScriptRenderer* self, int32_t index, Vector3f* position)
{
    LineNativesSelf(self)->SetPosition(index, *position);
}

void LineRendererSetPositions(ScriptRenderer* self, ScriptingArrayPtr positions)
{
    LineRenderer* line = LineNativesSelf(self);
    // The object is resolved first, so if both it and the array are unusable, the object's error
    // is the one raised. This test has to come before the length is read.
    if (positions == nullptr)
        RaiseArgumentException("positions is null");
    const uint32_t length = ScriptArrayLengthUnsigned(positions);
    // An empty array has no element 0 to take the address of, so the renderer then gets a null
    // pointer with length 0.
    const auto* elements =
        length != 0 ? static_cast<const Vector3f*>(ArrayElementAddress(positions, 0, sizeof(Vector3f))) : nullptr;
    line->SetPositions(elements, length);
}

float TrailRendererGetTime(ScriptRenderer* self)
{
    return NativeObjectOrThrow<TrailRenderer>(self)->GetTime();
}

void TrailRendererSetTime(ScriptRenderer* self, float time)
{
    NativeObjectOrThrow<TrailRenderer>(self)->SetTime(time);
}
} // namespace

// The strings list the script-side parameters. The C++ self is left out for instance members such
// as set_startWidth, but INTERNAL_CALL_SetPosition names it as its first entry,
// VeltoEngine.LineRenderer. Change a function's parameters and its string together.
void RegisterLineRendererNatives()
{
    RegisterEngineNative("VeltoEngine.LineRenderer::set_startWidth", "System.Single", &LineRendererSetStartWidth);
    RegisterEngineNative("VeltoEngine.LineRenderer::set_endWidth", "System.Single", &LineRendererSetEndWidth);
    RegisterEngineNative("VeltoEngine.LineRenderer::INTERNAL_CALL_SetPosition",
                         "VeltoEngine.LineRenderer,System.Int32,VeltoEngine.Vector3&", &LineRendererSetPosition);
    RegisterEngineNative("VeltoEngine.LineRenderer::SetPositions", "VeltoEngine.Vector3[]", &LineRendererSetPositions);
    RegisterEngineNative("VeltoEngine.TrailRenderer::get_time", "", &TrailRendererGetTime);
    RegisterEngineNative("VeltoEngine.TrailRenderer::set_time", "System.Single", &TrailRendererSetTime);
}
