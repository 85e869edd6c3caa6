#include "Runtime/core/EngineCallbacks.h"

namespace
{
// Constant-initialised (every slot cleared, every count 0), so the lists are
// usable from any other static initialiser.
constinit EngineCallbacksRecord s_EngineCallbacks;
} // namespace

EngineCallbacksRecord& GetEngineCallbacks()
{
    return s_EngineCallbacks;
}

void ReportCallbackRegistrationFailed()
{
    EngineLog("Callback registration failed. Increase kMaxCallback.", 0, __FILE__, __LINE__, kLogModeErrorNoObject);
}
