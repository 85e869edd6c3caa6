/*
 * Brackets each GUI pass and serves the controls drawn within it. BeginGUI records the skin mode
 * and owner in shared statics, resets the skin and may open a layout frame; EndGUI or
 * EndGUIFromException then leaves the pass through one native exit call. Most of the remaining
 * GUIUtility methods forward to engine calls bound by signature, so hot control, keyboard control
 * and pass depth live in the engine and not here. Separately, a dictionary keeps control state by
 * ID, and a walk up the class chain finds the display mask declared on a method.
 */
#include "Scripts/VeltoEngine/GUIUtility.h"

#include "Scripts/VeltoEngine/GUI.h"

#include <string>

#include "Platform/ambrel/ManagedException.h"
#include "Platform/ambrel/RuntimeApi.h"
#include "Platform/corlib/Exceptions.h"
#include "Runtime/math/Rect.h"
#include "Scripts/VeltoEngine/GUI.h"
#include "Scripts/VeltoEngine/GUIContent.h"
#include "Scripts/VeltoEngine/GUIEvent.h"
#include "Scripts/VeltoEngine/GUISkin.h"

namespace VeltoEngine
{
// Adds no members: the class matters only by its identity, which ShouldRethrowException compares.
void GUIExitException::DescribeClass(ambrel::ClassBuilder<GUIExitException>& c)
{
    c.Parent<System::Exception>().Flags(ambrel::kTypeAttrSerializable);
}

namespace
{
constexpr int32_t kGUIUtilityLayoutEvent = 8;

// The automatic layout's engine (VeltoEngine.GUILayoutUtility) is found by
// name: the pass begins and ends its frames but does not own it. A library
// without it raises MissingMethodException naming the step; the GUI module
// keeps script components out of the dispatch while it is missing.
void GUIUtilityCallLayout(const char* method, int32_t count, void** arguments)
{
    ambrel::Class* own = ambrel::ClassOf<GUIUtility>();
    // The lookup goes through the image that holds GUIUtility, so the layout class must be
    // registered in that same image. The parameter count is part of the match: SelectCache
    // declared with one parameter would count as missing here.
    ambrel::Class* layout = RuntimeApiClassFromName(own->m_Image, "VeltoEngine", "GUILayoutUtility");
    ambrel::Method* step = layout != nullptr ? RuntimeApiClassGetMethodFromName(layout, method, count) : nullptr;
    if (step == nullptr)
    {
        const std::string name = std::string("VeltoEngine.GUILayoutUtility::") + method;
        ambrel::RaiseCorlibException("System", "MissingMethodException", name.c_str());
    }
    // The invoke hands a script exception back through this pointer instead of throwing it.
    // Throwing it again below is what lets the catch block in EndGUI run when a layout step fails.
    System::Object* exception = nullptr;
    RuntimeApiInvoke(step, nullptr, arguments, &exception);
    if (exception != nullptr)
        ambrel::Throw(static_cast<System::Exception*>(exception));
}
} // namespace

void GUIUtility::BeginGUI(int32_t skinMode, int32_t ownerInstanceId, int32_t useLayout)
{
    StaticFields& statics = Statics<GUIUtility>();
    // Stored before any skin work because GetDefaultSkin reads the mode from here.
    statics.skinMode = skinMode;
    statics.ownerInstanceId = ownerInstanceId;
    // A pass starts on the default skin of its mode, whatever the last one
    // left current: the skin the controls read and the skin's own current.
    GUI::ApplySkin(nullptr);
    if (Statics<GUI>().currentSkin.GetObject() == nullptr)
        Statics<GUISkin>().current = nullptr;
    statics.guiIsExiting = false;
    if (useLayout != 0)
    {
        // The invoke takes the address of each argument, so the value sits in a local that lives
        // until the call returns.
        int32_t owner = ownerInstanceId;
        void* arguments[] = {&owner};
        GUIUtilityCallLayout("BeginFrame", 1, arguments);
    }
    // Each pass starts with the changed flag cleared, so a change reported in an earlier pass is
    // not seen in this one. An exception from BeginFrame leaves before this point.
    static InternalCall<void(int32_t)> s_SetChanged("VeltoEngine.GUI::set_changed(System.Boolean)");
    s_SetChanged(0);
}

void GUIUtility::EndGUI(int32_t layoutType)
{
    // The native exit must run once whether the closing steps succeed or throw. The normal call
    // stands after the try block, so an exception from the exit itself does not trigger a second
    // one.
    try
    {
        Ref<Event> current = Event::get_current();
        // Layout is computed only on the layout event: type 2 lays out the screen, type 1 a
        // container, and 0 skips the step. Without a current event the step is skipped too, but
        // the code below still runs.
        if (layoutType != 0 && current.GetObject() != nullptr && current->get_type() == kGUIUtilityLayoutEvent)
        {
            if (layoutType == 2)
                GUIUtilityCallLayout("LayoutScreen", 0, nullptr);
            else if (layoutType == 1)
                GUIUtilityCallLayout("LayoutContainer", 0, nullptr);
        }
        // Runs for every event and every layoutType, so the layout class is needed here even when
        // BeginGUI was told not to use it. The owner is the one the latest BeginGUI stored.
        int32_t owner = Statics<GUIUtility>().ownerInstanceId;
        int32_t keep = 0;
        void* arguments[] = {&owner, &keep};
        GUIUtilityCallLayout("SelectCache", 2, arguments);
        GUIContent::ClearShared();
    }
    catch (...)
    {
        Internal_ExitGUI();
        throw;
    }
    Internal_ExitGUI();
}

bool GUIUtility::EndGUIFromException(Ref<System::Exception> exception)
{
    // Leaves the pass before judging the exception, so the exit happens for both answers. The
    // layout, SelectCache and shared content steps of EndGUI are not run on this path.
    Internal_ExitGUI();
    return ShouldRethrowException(exception);
}

bool GUIUtility::EndContainerGUIFromException(Ref<System::Exception> exception)
{
    // Only classifies the exception; unlike EndGUIFromException it does not leave the pass.
    return ShouldRethrowException(exception);
}

bool GUIUtility::ProcessEvent(int32_t, void*)
{
    return false;
}

// Null gives false. Nothing is unwrapped here: a wrapper around a GUIExitException has another
// class and gives false, so callers must pass the inner exception.
bool GUIUtility::ShouldRethrowException(Ref<System::Exception> exception)
{
    // Only the class itself: a subclass is some other failure that happens to
    // derive from it.
    return exception.GetObject() != nullptr && exception->GetClass() == ambrel::ClassOf<GUIExitException>();
}

void GUIUtility::Internal_ExitGUI()
{
    static InternalCall<void()> s_Call("VeltoEngine.GUIUtility::Internal_ExitGUI()");
    s_Call();
}

void GUIUtility::RequireGUIPass()
{
    // A depth of 1 or more means a pass is running; 0 raises.
    if (GetGUIDepth() <= 0)
        ambrel::RaiseCorlibException("System", "ArgumentException",
                                     "You can only call GUI functions from inside OnGUI.");
}

int32_t GUIUtility::GetControlID(int32_t hint, int32_t focusType)
{
    static InternalCall<int32_t(int32_t, int32_t)> s_Call(
        "VeltoEngine.GUIUtility::GetControlID(System.Int32,VeltoEngine.FocusType)");
    return s_Call(hint, focusType);
}

int32_t GUIUtility::GetControlID(int32_t hint, int32_t focusType, Rect rect)
{
    static InternalCall<int32_t(int32_t, int32_t, Rectf*)> s_Call(
        "VeltoEngine.GUIUtility::INTERNAL_CALL_Internal_GetNextControlID2(System.Int32,VeltoEngine.FocusType,"
        "VeltoEngine.Rect&)");
    // The engine call takes the rectangle by address and in its own type, hence the local copy,
    // built from position and then size.
    Rectf native(rect.m_XMin, rect.m_YMin, rect.m_Width, rect.m_Height);
    return s_Call(hint, focusType, &native);
}

int32_t GUIUtility::get_hotControl()
{
    static InternalCall<int32_t()> s_Call("VeltoEngine.GUIUtility::Internal_GetHotControl()");
    return s_Call();
}

void GUIUtility::set_hotControl(int32_t value)
{
    static InternalCall<void(int32_t)> s_Call("VeltoEngine.GUIUtility::Internal_SetHotControl(System.Int32)");
    s_Call(value);
}

int32_t GUIUtility::get_keyboardControl()
{
    static InternalCall<int32_t()> s_Call("VeltoEngine.GUIUtility::Internal_GetKeyboardControl()");
    return s_Call();
}

void GUIUtility::set_keyboardControl(int32_t value)
{
    static InternalCall<void(int32_t)> s_Call("VeltoEngine.GUIUtility::Internal_SetKeyboardControl(System.Int32)");
    s_Call(value);
}

float GUIUtility::get_pixelsPerPoint()
{
    static InternalCall<float()> s_Call("VeltoEngine.GUIUtility::Internal_GetPixelsPerPoint()");
    return s_Call();
}

Ref<GUISkin> GUIUtility::GetDefaultSkin()
{
    static InternalCall<GUISkin*(int32_t)> s_Call("VeltoEngine.GUIUtility::Internal_GetDefaultSkin(System.Int32)");
    // Depends on the mode from the latest BeginGUI; before the first pass that is 0.
    return s_Call(Statics<GUIUtility>().skinMode);
}

Ref<System::String> GUIUtility::get_systemCopyBuffer()
{
    static InternalCall<System::String*()> s_Call("VeltoEngine.GUIUtility::get_systemCopyBuffer()");
    return s_Call();
}

void GUIUtility::set_systemCopyBuffer(Ref<System::String> text)
{
    static InternalCall<void(System::String*)> s_Call("VeltoEngine.GUIUtility::set_systemCopyBuffer(System.String)");
    s_Call(text.Get());
}

int32_t GUIUtility::GetGUIDepth()
{
    static InternalCall<int32_t()> s_Call("VeltoEngine.GUIUtility::Internal_GetGUIDepth()");
    return s_Call();
}

void GUIUtility::set_textFieldInput(bool value)
{
    static InternalCall<void(int32_t)> s_Call("VeltoEngine.GUIUtility::set_textFieldInput(System.Boolean)");
    // The engine side declares the boolean as a 32-bit integer, so it is passed as an explicit 1
    // or 0.
    s_Call(value ? 1 : 0);
}

void GUIUtility::set_mouseUsed(bool value)
{
    static InternalCall<void(int32_t)> s_Call("VeltoEngine.GUIUtility::set_mouseUsed(System.Boolean)");
    s_Call(value ? 1 : 0);
}

void GUIUtility::DescribeClass(ambrel::ClassBuilder<GUIUtility>& c)
{
    constexpr uint32_t kStatic = ambrel::kMethodPublic | ambrel::kMethodStatic;
    constexpr uint32_t kPrivateStatic = ambrel::kMethodPrivate | ambrel::kMethodStatic;
    // These strings are the names the methods are registered under, so renaming a C++ method must
    // leave them alone. The cast on GetControlID picks the two-argument overload; the one taking a
    // rectangle is not registered.
    c.Method<&GUIUtility::BeginGUI>("BeginGUI", kPrivateStatic)
        .Method<&GUIUtility::EndGUI>("EndGUI", kPrivateStatic)
        .Method<&GUIUtility::EndGUIFromException>("EndGUIFromException", kPrivateStatic)
        .Method<&GUIUtility::EndContainerGUIFromException>("EndContainerGUIFromException", kPrivateStatic)
        .Method<&GUIUtility::ProcessEvent>("ProcessEvent", kPrivateStatic)
        .Method<static_cast<int32_t (*)(int32_t, int32_t)>(&GUIUtility::GetControlID)>("GetControlID", kStatic)
        .Method<&GUIUtility::get_hotControl>("get_hotControl", kStatic)
        .Method<&GUIUtility::set_hotControl>("set_hotControl", kStatic)
        .Method<&GUIUtility::get_keyboardControl>("get_keyboardControl", kStatic)
        .Method<&GUIUtility::set_keyboardControl>("set_keyboardControl", kStatic)
        .Method<&GUIUtility::get_pixelsPerPoint>("get_pixelsPerPoint", kStatic)
        .Method<&GUIUtility::get_systemCopyBuffer>("get_systemCopyBuffer", kStatic)
        .Method<&GUIUtility::set_systemCopyBuffer>("set_systemCopyBuffer", kStatic);
}

Ref<System::Object> GUIStateStore::Get(Ref<System::Type> type, int32_t controlID)
{
    ambrel::Class* klass = type.Get() != nullptr ? RuntimeApiClassFromSystemType(type.Get()) : nullptr;
    if (klass == nullptr)
        ambrel::RaiseArgumentNull("t");
    StaticFields& statics = Statics<GUIStateStore>();
    if (statics.states.GetObject() == nullptr)
        statics.states = New<Store>();
    Ref<System::Object> existing;
    // An ID has a single slot, and the class must match exactly. If ID 7 holds a TextFieldEditor
    // and another type is requested for 7, the editor is replaced; asking for the editor again
    // then yields a new one without its earlier text or caret.
    if (statics.states->TryGetValue(controlID, existing) && existing.GetObject() != nullptr &&
        existing->GetClass() == klass)
        return existing;
    // Allocation does not run the constructor; the init call does. The object is stored only
    // afterwards, so an exception during init leaves the previous entry in place.
    Ref<System::Object> made(RuntimeApiObjectNew(klass));
    RuntimeApiObjectInit(made.Get());
    statics.states->set_Item(controlID, made);
    return made;
}

void GUIStateStore::DescribeClass(ambrel::ClassBuilder<GUIStateStore>& c)
{
    c.Flags(ambrel::kTypeAttrSealed);
}

int32_t GUITargetAttribute::GetGUITargetAttrValue(Ref<System::Type> type, Ref<System::String> methodName)
{
    ambrel::Class* klass = type.Get() != nullptr ? RuntimeApiClassFromSystemType(type.Get()) : nullptr;
    if (klass == nullptr || methodName.GetObject() == nullptr)
        return -1;
    const std::string name = methodName->ToUtf8();
    ambrel::Class* const wanted = ambrel::ClassOf<GUITargetAttribute>();
    // The most derived declaration first, then the ones it overrides.
    for (ambrel::Class* c = klass; c != nullptr; c = c->m_Parent)
    {
        // Runs for each class as the walk reaches it, before its method list is read.
        ambrel::EnsureDescribed(c);
        for (const ambrel::Method* method : c->m_Methods)
        {
            // Parameters are not compared, so any instance overload of that name counts. A match
            // without the attribute does not end the search: a derived OnGUI that lacks it still
            // takes the mask of a base class's OnGUI.
            if (method->IsStatic() || method->m_Name != name)
                continue;
            for (size_t i = 0; i < method->m_Attributes.size(); ++i)
            {
                if (method->m_Attributes[i] != wanted)
                    continue;
                // Factories pair with attributes by index, but their list may be shorter or hold
                // null, so both are checked. The cast relies on the class test above. A mask of 5,
                // binary 101, is returned as it is and means displays 0 and 2.
                if (i < method->m_AttributeFactories.size() && method->m_AttributeFactories[i] != nullptr)
                    return static_cast<GUITargetAttribute*>(method->m_AttributeFactories[i]())->displayMask;
                return 0; // declared without a mask: no display
            }
        }
    }
    // Differs from 0: -1 says that no attribute was found, while 0 is a declared mask with no
    // display in it.
    return -1;
}

void GUITargetAttribute::DescribeClass(ambrel::ClassBuilder<GUITargetAttribute>& c)
{
    c.Parent<System::Attribute>()
        .Flags(ambrel::kTypeAttrSealed)
        .Field("displayMask", &GUITargetAttribute::displayMask, ambrel::kFieldPublic | ambrel::kFieldInitOnly)
        .Constructor<&GUITargetAttribute::Ctor>()
        .Method<&GUITargetAttribute::GetGUITargetAttrValue>("GetGUITargetAttrValue",
                                                            ambrel::kMethodPublic | ambrel::kMethodStatic);
}

void DescribeGUIUtilityClasses(ambrel::ImageBuilder& image)
{
    image.Add<GUIExitException>("VeltoEngine", "GUIExitException");
    image.Add<GUIUtility>("VeltoEngine", "GUIUtility");
    image.Add<GUIStateStore>("VeltoEngine", "GUIStateStore");
    image.Add<GUITargetAttribute>("VeltoEngine", "GUITargetAttribute");
}
} // namespace VeltoEngine
