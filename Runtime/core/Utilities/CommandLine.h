#pragma once
// The process arguments, handed over by the shell at start-up, and the flags
// read from them. The argument texts are the process's own and are not copied:
// they must outlive every query. Options are arguments "-name", matched
// without regard to ASCII case. Set on the main thread before the engine runs.
#include <cstdint>

#include "Runtime/core/Containers/DynamicArray.h"
#include "Runtime/core/Containers/EngineString.h"

// Stores the arguments and reads the flags: batch mode ("batchmode"), test run
// ("runTests" or "runEditorTests"), automated ("automated"); the first value
// of "stackTraceLogType" ("None", "ScriptOnly" or "Full", exact case) selects
// the stack-trace mode of every log type.
void ParseCommandLineFlags(int32_t argumentCount, const char* const* arguments);

// True when some argument (the program path included) is "-" + name.
bool HasCommandLineOption(const char* name);
// The arguments after the first one that matches the option, up to the next
// argument that starts with "-" and has a second character (a lone "-" is a
// value).
dynamic_array<core::string> GetCommandLineValues(const char* name);
// The first of those values, or an empty string.
core::string GetFirstCommandLineValue(const char* name);

bool IsBatchMode();
void SetBatchMode(bool batchMode);
// True when neither batch mode, an automated run nor a test run was asked for.
bool IsInteractiveSession();
