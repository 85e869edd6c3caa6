#pragma once
// tovanix.ToolPanelKey: opens the game's progress backup panel, a scene of
// its own ("ProgressBackup", loaded beside the current one), when F9 goes
// down, and closes it on the next press. The title brings it and keeps it for
// the whole run.
//
// Debug builds only: the panel can overwrite any stored progress, so a
// release build's key does nothing (its player does not even know the
// panel's classes). Main thread only.
#include <cstdint>

#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/Script.h"
#include "Scripts/VeltoEngine/MonoBehaviour.h"

namespace tovanix
{
class ToolPanelKey : public VeltoEngine::MonoBehaviour
{
public:
    static constexpr int32_t kOpenKeyCode = 290; // F9
    static constexpr const char* kPanelScene = "ProgressBackup";
    // The panel scene's root object: everything it shows hangs below it.
    static constexpr const char* kPanelRoot = "Progress Backup";

    void Awake();
    void Update();

    static void DescribeClass(ambrel::ClassBuilder<ToolPanelKey>& c);
};
} // namespace tovanix
