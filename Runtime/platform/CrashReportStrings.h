#pragma once
// The texts kept for a crash report: the graphics renderer's name, taken once
// the engine's graphics are up, and, after every state change of the cloud
// connect client, the build identifier, the client's new state, the cloud
// user identifier and the device identifier. Each refresh keeps new copies.
// Nothing in the player reads them back; they are what a crash reporter would
// attach. Main thread only.
#include <cstdint>

#include "Runtime/core/Containers/EngineString.h"

struct CrashReportStrings
{
    core::string rendererName;
    core::string buildIdentifier;
    core::string cloudUserId;
    core::string deviceUniqueId;
    int64_t connectState = 0;
};

const CrashReportStrings& GetCrashReportStrings();

// Called by the connect client after each state change it makes.
void NoteCrashReportConnectState(const core::string& buildIdentifier, int64_t state, const core::string& cloudUserId,
                                 const core::string& deviceUniqueId);
