/*
 * Finds the script classes of the wrapper rows and makes, unwraps and notifies their objects, so
 * that the back ends' templates can work on native values. A read starts from a default or current
 * value, makes an object if the field is empty, copies the result through the wrapped pointer, and
 * notifies a style last.
 */
#include "Runtime/Mono/serialize/ManagedWrapperRows.h"

#include "Runtime/Mono/IIMGUI.h"
#include "Runtime/Mono/ModuleRegistry.h"
#include "Runtime/Mono/ScriptCall.h"
#include "Runtime/Mono/ScriptingClassCache.h"

namespace
{
// Script objects are a 16-byte header (type and class words) followed by
// their fields; a wrapper's first field is its native value.
constexpr size_t kManagedWrapperNativeOffset = 16;
} // namespace

ScriptingClassPtr ManagedWrapperClass(int32_t row)
{
    // This row does not depend on the class cache, so it is handled before the cache is tested.
    if (row == kManagedWrapperGUIStyle)
    {
        IIMGUI* imgui = ModuleRegistry::IMGUI();
        return imgui != nullptr ? imgui->GetGUIStyleClass() : nullptr;
    }
    const ScriptingClassCache* core = ScriptingClassCacheIfBuilt();
    if (core == nullptr)
        return nullptr;
    switch (row)
    {
    case kManagedWrapperAnimationCurve:
        return core->animationCurve;
    case kManagedWrapperGradient:
        return core->gradient;
    case kManagedWrapperRectOffset:
        return core->rectOffset;
    default:
        return nullptr;
    }
}

void* ManagedWrappedValue(ScriptingObjectPtr object)
{
    void* native;
    // Copies the pointer, not the value, so writes through the result change the script object.
    // The object must not be null; NativeOf tests that first.
    std::memcpy(&native, reinterpret_cast<const char*>(object) + kManagedWrapperNativeOffset, sizeof(native));
    return native;
}

ScriptingObjectPtr NewManagedWrapper(ScriptingClassPtr klass)
{
    if (klass == nullptr)
        return nullptr;
    ScriptingObjectPtr object = NewScriptObject(klass);
    RunDefaultConstructorLogged(object);
    // Returned even when the constructor threw, so callers must still test the wrapped pointer for
    // null.
    return object;
}

void NotifyManagedStyleRead(ScriptingObjectPtr style)
{
    if (style == nullptr)
        return;
    // An instance method, also found in base classes.
    ScriptingMethodPtr method =
        FindMethodWithFlags(scripting::ClassOf(style), "InternalOnAfterDeserialize", kFindMethodRejectStatic);
    if (method == nullptr)
        return;
    ScriptCall call;
    call.InitForObject(style, method);
    call.Run();
}

template <>
AnimationCurve ManagedWrapperDefault<AnimationCurve>(bool)
{
    AnimationCurve curve;
    curve.m_PreInfinity = kCurveWrapClamp;
    curve.m_PostInfinity = kCurveWrapClamp;
    curve.m_RotationOrder = 4;
    return curve;
}

template <>
GUIStyle ManagedWrapperDefault<GUIStyle>(bool engineDefaults)
{
    // Stream and tolerant reads pass true; writes and JSON reads pass false and get a plain
    // GUIStyle, as does a call without a GUI module.
    IIMGUI* imgui = engineDefaults ? ModuleRegistry::IMGUI() : nullptr;
    return imgui != nullptr ? imgui->GetDefaultGUIStyle() : GUIStyle();
}
