#pragma once
// The immediate-mode GUI module's interface as the module registry hands it
// out (ModuleRegistry::IMGUI): what script-field serialization needs of it.
// The module stores itself at initialisation and clears itself at shutdown.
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
};
