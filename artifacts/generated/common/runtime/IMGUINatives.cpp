// The immediate-mode GUI's natives. VeltoEngine.Event's work on the GUI event
// record the script object wraps (its first field) and ask the GUI state of
// the GUI module (its interface, ModuleRegistry::IMGUI) for the types the GUI
// of the record's display sees; VeltoEngine.GUIClip's push and pop on the
// module's clip stack of the current GUI state; the legacy elements' hit tests
// ask the camera module. Without the module an event reads its raw type and
// the clip calls do nothing.
#include "Platform/ambrel/ManagedObject.h"
#include "Runtime/Mono/GUIInputEvent.h"
#include "Runtime/Mono/IIMGUI.h"
#include "Runtime/Mono/ModuleRegistry.h"
#include "Runtime/Mono/ScriptExceptions.h"
#include "Runtime/Mono/ScriptWrapper.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/camera/GUIElement.h"
#include "Runtime/camera/GUILayer.h"
#include "Runtime/math/Rect.h"
#include "Runtime/math/Vector2.h"
#include "Runtime/math/Vector3.h"
#include "Runtime/platform/GUIEventQueue.h"
#include "Scripts/VeltoEngine/Camera.h"
#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/InternalCallRegistrar.h"
#include "artifacts/generated/common/runtime/NativeHandleWrapper.h"

namespace
{
// The record of the script side's master event, which its statics hold for the
// life of the process. Only kept, never read: the collector's heap is no root to
// the leak checker, so without this the one record made per process would be
// reported as lost at exit.
GUIInputEvent* volatile s_MasterEventRecord = nullptr;

// Common entry to the record for the event accessors. A null script object and one that holds no
// record raise the same exception, so callers use the reference without a test. The reference is
// good until GUIEventCleanup deletes the record.
GUIInputEvent& GUIEventRecord(ScriptingObjectPtr self)
{
    void* record = self != nullptr ? NativeHandleOf(self) : nullptr;
    if (record == nullptr)
        RaiseNullReferenceException("GetRef");
    return *static_cast<GUIInputEvent*>(record);
}

void GUIEventInit(ScriptingObjectPtr self, int32_t displayIndex)
{
    if (self == nullptr)
        RaiseNullReferenceException("GetRef");
    // From here the script object owns the record through its handle, and GUIEventCleanup is the
    // matching delete.
    SetNativeHandle(self, new GUIInputEvent(displayIndex));
}

// Called from the finaliser only. A state still reading the record gets one
// of its own first.
void GUIEventCleanup(ScriptingObjectPtr self)
{
    // Does not go through GUIEventRecord, since that raises on a missing record. Here an object
    // that holds none has nothing to release, and the finaliser simply returns.
    auto* record = self != nullptr ? static_cast<GUIInputEvent*>(NativeHandleOf(self)) : nullptr;
    if (record == nullptr)
        return;
    // Has to run before the delete, because ForgetEvent receives the record by reference and a
    // state may still be pointing at it.
    if (IIMGUI* gui = ModuleRegistry::IMGUI())
        gui->ForgetEvent(*record);
    // Clears the kept pointer when it names this very record, so the static does not go on holding
    // the address of freed memory.
    if (record == s_MasterEventRecord)
        s_MasterEventRecord = nullptr;
    delete record;
}

int32_t GUIEventGetRawType(ScriptingObjectPtr self)
{
    // Reads the stored type without asking the GUI module, so the answer is the same whatever the
    // GUI state is.
    return static_cast<int32_t>(GUIEventRecord(self).m_Type);
}

int32_t GUIEventGetType(ScriptingObjectPtr self)
{
    const GUIInputEvent& record = GUIEventRecord(self);
    IIMGUI* gui = ModuleRegistry::IMGUI();
    // The module may answer with another type than the stored one. The cast in the fallback gives
    // both branches the same integer type.
    return gui != nullptr ? gui->GetEventType(record) : static_cast<int32_t>(record.m_Type);
}

void GUIEventSetType(ScriptingObjectPtr self, int32_t type)
{
    // Writes the stored type. get_rawType reads it back as it is, while get_type still passes
    // through the module.
    GUIEventRecord(self).m_Type = type;
}

int32_t GUIEventGetTypeForControl(ScriptingObjectPtr self, int32_t controlID)
{
    const GUIInputEvent& record = GUIEventRecord(self);
    IIMGUI* gui = ModuleRegistry::IMGUI();
    // As GUIEventGetType, but the module also gets the control's ID and can give different
    // controls different types for the same record.
    return gui != nullptr ? gui->GetEventTypeForControl(record, controlID) : static_cast<int32_t>(record.m_Type);
}

void GUIEventGetMousePosition(ScriptingObjectPtr self, Vector2f* result)
{
    // Read before result is tested, so a missing record raises even when there is nowhere to write
    // the position. The vector goes back through the pointer, matching the "VeltoEngine.Vector2&"
    // it is registered with.
    const Vector2f position = GUIEventRecord(self).m_MousePosition;
    if (result != nullptr)
        *result = position;
}

void GUIEventGetMouseDelta(ScriptingObjectPtr self, Vector2f* result)
{
    const Vector2f delta = GUIEventRecord(self).m_Delta;
    if (result != nullptr)
        *result = delta;
}

int32_t GUIEventGetModifiers(ScriptingObjectPtr self)
{
    return GUIEventRecord(self).m_Modifiers;
}

void GUIEventSetModifiers(ScriptingObjectPtr self, int32_t modifiers)
{
    GUIEventRecord(self).m_Modifiers = modifiers;
}

int32_t GUIEventGetClickCount(ScriptingObjectPtr self)
{
    return GUIEventRecord(self).m_ClickCount;
}

char16_t GUIEventGetCharacter(ScriptingObjectPtr self)
{
    // One event carries one 16-bit code unit, the size of System.Char. A character outside the
    // Basic Multilingual Plane needs two units and does not fit in a single event.
    return static_cast<char16_t>(GUIEventRecord(self).m_Character);
}

void GUIEventSetCharacter(ScriptingObjectPtr self, char16_t character)
{
    GUIEventRecord(self).m_Character = static_cast<uint16_t>(character);
}

ScriptingStringPtr GUIEventGetCommandName(ScriptingObjectPtr self)
{
    const char* name = GUIEventRecord(self).GetCommandName();
    // A record without a command name gives script code an empty string, not a null one.
    return NewScriptString(name != nullptr ? name : "");
}

int32_t GUIEventGetKeyCode(ScriptingObjectPtr self)
{
    return GUIEventRecord(self).m_KeyCode;
}

void GUIEventSetKeyCode(ScriptingObjectPtr self, int32_t keyCode)
{
    // Just the low 16 bits are kept: 65537 would be stored as 1.
    GUIEventRecord(self).m_KeyCode = static_cast<uint16_t>(keyCode);
}

void GUIEventSetDisplayIndex(ScriptingObjectPtr self, int32_t displayIndex)
{
    GUIEventRecord(self).m_DisplayIndex = displayIndex;
}

// Takes the record's address itself, not the script object that wraps it, hence the
// "System.IntPtr" in its registration. A null address raises.
void GUIEventSetNativeEvent(void* record)
{
    if (record == nullptr)
        RaiseNullReferenceException("(null)");
    auto* event = static_cast<GUIInputEvent*>(record);
    // Stored before the module is asked for, so the record stays reachable even when there is no
    // GUI module to receive it. A later call replaces the pointer.
    s_MasterEventRecord = event;
    if (IIMGUI* gui = ModuleRegistry::IMGUI())
        gui->SetCurrentEvent(*event);
}

void GUIEventUse(ScriptingObjectPtr self)
{
    // Using an event changes its type and nothing else; position, modifiers and key code can still
    // be read afterwards.
    GUIEventRecord(self).m_Type = kGUIUsed;
}

// Takes the event at the front of the queue and copies it into the record outEvent already owns.
// The script object keeps its handle and no ownership passes from the queue.
bool GUIEventPopEvent(ScriptingObjectPtr outEvent)
{
    GUIInputEvent& record = GUIEventRecord(outEvent);
    GUIEventQueue& queue = GUIEventQueue::Instance();
    // An empty queue leaves the caller's record as it was. A null outEvent has raised before this
    // point, whether or not events are waiting.
    if (queue.Count() == 0)
        return false;
    // The copy has to come before RemoveAt, which takes the entry out of the queue. With three
    // events waiting, the call returns the first and leaves two.
    record = queue.EventAt(0);
    queue.RemoveAt(0);
    return true;
}
void GUIClipPush(Rectf* rect, Vector2f* scrollOffset, Vector2f* renderOffset, int32_t resetOffset)
{
    IIMGUI* gui = ModuleRegistry::IMGUI();
    // The rectangle and both offsets arrive by address, so each pointer is tested before the three
    // are dereferenced together in the push.
    if (gui == nullptr || rect == nullptr || scrollOffset == nullptr || renderOffset == nullptr)
        return;
    gui->PushClip(*rect, *scrollOffset, *renderOffset, ScriptBoolean(resetOffset));
}

void GUIClipPop()
{
    // Nothing here counts pushes against pops; keeping the two in balance is up to the caller.
    if (IIMGUI* gui = ModuleRegistry::IMGUI())
        gui->PopClip();
}

// The camera's pixel rectangle is the viewport; a null or dead camera means the
// whole screen.
int32_t GUIElementHitTest(VeltoEngine::GUIElement* self, Vector3f* position, VeltoEngine::Camera* camera)
{
    ::GUIElement* element = NativeObjectOrThrow<::GUIElement>(self);
    // The element is resolved first, so a dead one raises even without a position. A missing
    // position alone counts as a miss.
    if (position == nullptr)
        return 0;
    // The test is two-dimensional and z is dropped: (120, 40, 5) is tested at (120, 40). The
    // camera uses the conversion that may give null because null is a meaningful value for it.
    return ScriptBooleanResult(
        element->HitTest(Vector2f(position->x, position->y), NativeObjectOrNullTyped<::Camera>(camera)));
}

VeltoEngine::GUIElement* GUILayerHitTest(VeltoEngine::GUILayer* self, Vector3f* position)
{
    ::GUILayer* layer = NativeObjectOrThrow<::GUILayer>(self);
    if (position == nullptr)
        return nullptr;
    ::GUIElement* element = layer->HitTest(Vector2f(position->x, position->y));
    // The layer answers with a native element, which is turned into its script wrapper; no hit
    // gives null.
    return element != nullptr ? WrapperAs<VeltoEngine::GUIElement>(ScriptWrapperOf(element)) : nullptr;
}
} // namespace

// Event methods list their parameters without self, so Cleanup is registered with "" although its
// function takes the event object. The strings and the function signatures are separate, so a
// change to one has to be made in the other.
void RegisterIMGUINatives()
{
    RegisterEngineNative("VeltoEngine.Event::Init", "System.Int32", &GUIEventInit);
    RegisterEngineNative("VeltoEngine.Event::Cleanup", "", &GUIEventCleanup);
    RegisterEngineNative("VeltoEngine.Event::get_rawType", "", &GUIEventGetRawType);
    RegisterEngineNative("VeltoEngine.Event::get_type", "", &GUIEventGetType);
    RegisterEngineNative("VeltoEngine.Event::set_type", "VeltoEngine.EventType", &GUIEventSetType);
    RegisterEngineNative("VeltoEngine.Event::GetTypeForControl", "System.Int32", &GUIEventGetTypeForControl);
    RegisterEngineNative("VeltoEngine.Event::Internal_GetMousePosition", "VeltoEngine.Vector2&",
                         &GUIEventGetMousePosition);
    RegisterEngineNative("VeltoEngine.Event::Internal_GetMouseDelta", "VeltoEngine.Vector2&", &GUIEventGetMouseDelta);
    RegisterEngineNative("VeltoEngine.Event::get_modifiers", "", &GUIEventGetModifiers);
    RegisterEngineNative("VeltoEngine.Event::set_modifiers", "VeltoEngine.EventModifiers", &GUIEventSetModifiers);
    RegisterEngineNative("VeltoEngine.Event::get_clickCount", "", &GUIEventGetClickCount);
    RegisterEngineNative("VeltoEngine.Event::get_character", "", &GUIEventGetCharacter);
    RegisterEngineNative("VeltoEngine.Event::set_character", "System.Char", &GUIEventSetCharacter);
    RegisterEngineNative("VeltoEngine.Event::get_commandName", "", &GUIEventGetCommandName);
    RegisterEngineNative("VeltoEngine.Event::get_keyCode", "", &GUIEventGetKeyCode);
    RegisterEngineNative("VeltoEngine.Event::set_keyCode", "VeltoEngine.KeyCode", &GUIEventSetKeyCode);
    RegisterEngineNative("VeltoEngine.Event::set_displayIndex", "System.Int32", &GUIEventSetDisplayIndex);
    RegisterEngineNative("VeltoEngine.Event::Internal_SetNativeEvent", "System.IntPtr", &GUIEventSetNativeEvent);
    RegisterEngineNative("VeltoEngine.Event::Internal_Use", "", &GUIEventUse);
    // The event to fill is listed as a parameter here, because PopEvent has no self of its own.
    RegisterEngineNative("VeltoEngine.Event::PopEvent", "VeltoEngine.Event", &GUIEventPopEvent);
    RegisterEngineNative("VeltoEngine.GUIClip::INTERNAL_CALL_Internal_Push",
                         "VeltoEngine.Rect&,VeltoEngine.Vector2&,VeltoEngine.Vector2&,System.Boolean", &GUIClipPush);
    RegisterEngineNative("VeltoEngine.GUIClip::Internal_Pop", "", &GUIClipPop);
    // The INTERNAL_CALL_ hit tests spell out the element or layer as their first parameter, unlike
    // the Event methods above.
    RegisterEngineNative("VeltoEngine.GUIElement::INTERNAL_CALL_HitTest",
                         "VeltoEngine.GUIElement,VeltoEngine.Vector3&,VeltoEngine.Camera", &GUIElementHitTest);
    RegisterEngineNative("VeltoEngine.GUILayer::INTERNAL_CALL_HitTest", "VeltoEngine.GUILayer,VeltoEngine.Vector3&",
                         &GUILayerHitTest);
}
