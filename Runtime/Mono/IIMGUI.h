#pragma once
// The immediate-mode GUI module's interface as the module registry hands it
// out (ModuleRegistry::IMGUI): what script components and script-field
// serialization need of it. The module stores itself at initialisation and
// clears itself at shutdown. Main thread only.
#include <cstdint>

#include "Runtime/Mono/GUIListener.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/objects/serialize/GUIStyle.h"

class IIMGUI
{
public:
    virtual ~IIMGUI() = default;

    // The script class VeltoEngine.GUIStyle, or null.
    virtual ScriptingClassPtr GetGUIStyleScriptClass() = 0;
    // The engine's default style, which a style read from stored data starts
    // from.
    virtual GUIStyle GetDefaultGUIStyle() { return GUIStyle(); }

    // Appends the listener (unlinked from any list first) to the listeners
    // of GUI events; false when this module keeps no listeners.
    virtual bool RegisterGUIListener(GUIListener& /*listener*/) { return false; }
    // The displays a script class's OnGUI draws on (bit d for display d).
    virtual uint32_t GetGUITargetDisplayMask(ScriptingClassPtr /*scriptClass*/) { return 1; }
    // Runs the component's OnGUI for the current event of the display; true
    // when the event is used afterwards. False when nothing ran.
    virtual bool CallOnGUI(int32_t /*display*/, OwnerGUIState& /*owner*/, int32_t /*layoutFlag*/, int32_t /*skinMode*/,
                           ScriptingMethodPtr /*method*/, ScriptingObjectPtr /*target*/, int32_t /*instanceID*/)
    {
        return false;
    }
};
