#pragma once
// The log bridge of the application natives, shared with their tests and
// benchmarks.
#include <cstdint>

// Where script log messages say they come from.
inline constexpr const char* kDebugBindingsFile = "artifacts/generated/common/runtime/DebugBindings.gen";
inline constexpr int32_t kDebugBindingsLine = 51;

// The engine-log mode of a script log type (0 error ... 4 exception) with the
// script bit; a type outside 0...4, compared unsigned, logs as an assert.
uint32_t ScriptLogMode(int32_t logType);

// The log-message listener that hands each message to the script side's
// "CallLogCallback" (Application). Threads not attached to the script
// runtime, and a process without script runtime, never reach script code.
void ForwardLogToScript(const char* message, const char* stackTrace, int logType, bool mainThread);
