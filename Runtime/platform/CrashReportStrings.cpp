/*
 * Keeps one static set of texts that is filled from two sides: a callback copies the renderer's
 * name when the engine graphics are up, and NoteCrashReportConnectState replaces the other four
 * values together.
 */
#include "Runtime/platform/CrashReportStrings.h"

#include "Runtime/core/EngineCallbacks.h"
#include "Runtime/core/Utilities/RuntimeInitialize.h"
#include "Runtime/platform/ShellGraphicsServices.h"

namespace
{
CrashReportStrings s_Strings;

void CopyRendererName()
{
    s_Strings.rendererName = ShellGraphicsDeviceServiceSlot().Get().RendererName();
}

void StartCrashReportStrings(void*)
{
    // Unregistering first keeps a repeated start from leaving the callback registered twice.
    GetEngineCallbacks().EngineGraphicsInitialized.Unregister(&CopyRendererName);
    GetEngineCallbacks().EngineGraphicsInitialized.Register(&CopyRendererName);
}

void StopCrashReportStrings(void*)
{
    GetEngineCallbacks().EngineGraphicsInitialized.Unregister(&CopyRendererName);
    // Drops the connect values along with the renderer name, so readers see empty texts and state
    // 0 after the stop.
    s_Strings = CrashReportStrings();
}

[[maybe_unused]] const int s_CrashReportStringsRegistered =
    RuntimeInitRegistration(0, &StartCrashReportStrings, &StopCrashReportStrings, 0, nullptr);
} // namespace

const CrashReportStrings& GetCrashReportStrings()
{
    return s_Strings;
}

void NoteCrashReportConnectState(const core::string& buildIdentifier, int64_t state, const core::string& cloudUserId,
                                 const core::string& deviceUniqueId)
{
    s_Strings.buildIdentifier = buildIdentifier;
    s_Strings.connectState = state;
    s_Strings.cloudUserId = cloudUserId;
    s_Strings.deviceUniqueId = deviceUniqueId;
}
