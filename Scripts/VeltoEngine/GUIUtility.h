#pragma once
// VeltoEngine.GUIUtility: the script side of one GUI pass. The GUI module
// calls BeginGUI before a component's OnGUI and EndGUI after it (or
// EndGUIFromException when it raised); between them the current skin is the
// module's default one unless the code picks another. Also control IDs, hot
// and keyboard control, the pass depth, the points-to-pixels factor and the
// clipboard (one process-wide engine string, never the system's).
// VeltoEngine.GUIStateStore: one state object per control ID, kept for the
// life of the program. VeltoEngine.GUIExitException: leaves a GUI pass early
// without an error. VeltoEngine.GUITargetAttribute: the displays an OnGUI
// method draws on.
//
// Main thread only; the statics are unsynchronised.
#include <cstdint>

#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/Script.h"
#include "Platform/corlib/CorlibTypes.h"
#include "Platform/corlib/Dictionary.h"
#include "Scripts/VeltoEngine/Rect.h"
#include "Scripts/VeltoEngine/Vector2.h"

namespace VeltoEngine
{
class GUISkin;

class GUIExitException : public System::Exception
{
public:
    static void DescribeClass(ambrel::ClassBuilder<GUIExitException>& c);
};

class GUIUtility : public System::Object
{
public:
    struct StaticFields
    {
        // All zero until the first pass.
        int32_t skinMode;
        int32_t ownerInstanceId;
        bool guiIsExiting;
        Vector2 screenPointOffset;
    };
    static inline StaticFields s_Statics;

    // The module's entry points around one owner's OnGUI.
    static void BeginGUI(int32_t skinMode, int32_t ownerInstanceId, int32_t useLayout);
    static void EndGUI(int32_t layoutType);
    // True when the exception (unwrapped from invocation wrappers) is exactly
    // GUIExitException, so the module does not log it.
    static bool EndGUIFromException(Ref<System::Exception> exception);
    static bool EndContainerGUIFromException(Ref<System::Exception> exception);
    static bool ProcessEvent(int32_t instanceID, void* nativeEventPtr);

    // ArgumentException unless a GUI pass runs.
    static void RequireGUIPass();
    static int32_t GetControlID(int32_t hint, int32_t focusType);
    static int32_t GetControlID(int32_t hint, int32_t focusType, Rect rect);
    static int32_t get_hotControl();
    static void set_hotControl(int32_t value);
    static int32_t get_keyboardControl();
    static void set_keyboardControl(int32_t value);
    static float get_pixelsPerPoint();
    static Ref<GUISkin> GetDefaultSkin();
    static Ref<System::String> get_systemCopyBuffer();
    static void set_systemCopyBuffer(Ref<System::String> text);
    static int32_t GetGUIDepth();
    static void set_textFieldInput(bool value);
    static void set_mouseUsed(bool value);

    static void DescribeClass(ambrel::ClassBuilder<GUIUtility>& c);

private:
    static bool ShouldRethrowException(Ref<System::Exception> exception);
    static void Internal_ExitGUI();
};

// Marks an OnGUI method with the displays it runs on: bit d of the mask for
// display d. A component whose OnGUI has none runs on display 0 only.
class GUITargetAttribute : public System::Attribute
{
public:
    void Ctor(int32_t mask) { displayMask = mask; }

    // The mask of the first attribute of exactly this class on the instance
    // method of that name (the type's own or inherited, public or not, the
    // attributes of the methods it overrides included); -1 when there is no
    // such method or no such attribute. The GUI module asks this for "OnGUI".
    static int32_t GetGUITargetAttrValue(Ref<System::Type> type, Ref<System::String> methodName);

    int32_t displayMask = 0;

    static void DescribeClass(ambrel::ClassBuilder<GUITargetAttribute>& c);
};

class GUIStateStore : public System::Object
{
public:
    using Store = System::Collections::Generic::Dictionary<int32_t, System::Object>;
    struct StaticFields
    {
        Ref<Store> states;
    };
    static inline StaticFields s_Statics;

    // The object stored under the ID when its class is exactly the type's;
    // otherwise a new one made with the type's parameterless constructor,
    // which replaces it.
    static Ref<System::Object> Get(Ref<System::Type> type, int32_t controlID);
    template <typename T>
    static Ref<T> Get(int32_t controlID)
    {
        return Cast<T>(Get(TypeOf<T>(), controlID));
    }

    static void DescribeClass(ambrel::ClassBuilder<GUIStateStore>& c);
};

void DescribeGUIUtilityClasses(ambrel::ImageBuilder& image);
} // namespace VeltoEngine
