#pragma once
// Script exceptions and stack traces as log texts. The texts come from the
// engine assembly's StackTraceUtility (found through the core class cache);
// engine code never formats a script stack itself.
//
// Threads: any thread attached to the script runtime; LogStackTraceHook does
// nothing on an unattached thread.
#include <cstdint>
#include <string>

#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/core/EngineLog.h"

struct ScriptExceptionLogStrings
{
    std::string message;
    std::string strippedStackTrace;
    std::string stackTrace;
    int32_t errorNumber = 0;
    std::string file;
    int32_t line = -1;
};

// Fills the record from StackTraceUtility.ExtractStringFromExceptionInternal:
// message, full and post-processed stack trace, error number 0, the file
// "currently not available on ambrel" and line -1. When that call throws, an
// error naming the new exception's class is logged and the record keeps empty
// texts. Without the method (no engine assembly), the exception's class name
// and message, and its own stack trace, are used.
void ExceptionToLogStrings(ScriptingExceptionPtr exception, ScriptExceptionLogStrings& out);

// StackTraceUtility.PostprocessStacktrace(text, true) into out. The first use
// in the process first tells StackTraceUtility the project folder. A throw
// prints "Failed to postprocess stacktrace\n" and leaves out unchanged.
void PostprocessStackTrace(const std::string& text, std::string& out);

// The log's stack-trace provider: for an entry whose mode lacks 0x40000 logged
// on an attached thread, the stack of the script code that logged it
// (StackTraceUtility.ExtractStackTrace), with the source position appended in
// the form "%s\n[%s line %d]" unless the mode has 0x4000, then post-processed
// into the stripped trace. A provider call that logs does not recurse.
void LogStackTraceHook(const std::string& message, std::string& fullTrace, std::string& strippedTrace,
                       int32_t errorNumber, std::string& file, int32_t& line, uint32_t mode, int32_t instanceID);

// The log's handler of entries that carry a script stack trace of their own:
// a full trace without a stripped one is post-processed, then the entry is
// dispatched.
void ScriptLogEntryHook(LogEntry& entry);

// Installs (or, with false, removes) both hooks in the log.
void InstallScriptLogHooks(bool install);

// The stack trace the runtime recorded on the exception, "" when none. The one
// place that reads it from the exception object.
std::string ScriptExceptionStackTrace(ScriptingExceptionPtr exception);

// Forgets that the project folder was set (tests of the first-use rule).
void ResetStackTraceProjectFolderForTests();
