#pragma once
// The engine log: the one entry through which engine code reports errors,
// warnings, asserts and informational lines.
//
// Rules: EngineLog never throws and never stops the process. It may be called on
// any thread; an entry logged while the same thread is already dispatching one
// (from a LogMessage listener or a console callback) is dropped. The stack-trace
// mode table and the callbacks are set on the main thread during start-up.
#include <cstdarg>
#include <cstdint>
#include <string>

// Mode bits passed to EngineLog. The log type is derived from them (first match
// wins: exception, error, assert, warning, log).
enum LogModeBits : uint32_t
{
    kLogModeError = 1,
    kLogModeAssertion = 2,
    kLogModeLog = 4,
    kLogModeErrorNoObject = 17,
    kLogModeWarning = 512,
    kLogModeOutOfMemory = 0x8011,
    kLogModeNoStackTrace = 0x40000,
    kLogModeFileLineAlways = 0x300,
};

enum LogType : int
{
    kLogTypeError = 0,
    kLogTypeAssert = 1,
    kLogTypeWarning = 2,
    kLogTypeLog = 3,
    kLogTypeException = 4,
    kLogTypeCount = 6, // five named types and a sixth slot of the stack-trace table
};

enum StackTraceMode : int
{
    kStackTraceNone = 0,
    kStackTraceScriptOnly = 1,
    kStackTraceFull = 2,
};

// Console channels; plain ConsolePrintf text goes to channel 5.
enum ConsoleChannel : int
{
    kConsoleError = 0,
    kConsoleAssert = 1,
    kConsoleWarning = 2,
    kConsoleLog = 3,
    kConsolePlain = 5,
};

struct LogEntry
{
    std::string message;
    std::string stackTrace;
    std::string strippedStackTrace;
    int32_t errorNumber = 0;
    std::string file;
    int32_t line = 0;
    uint32_t mode = 0;
    int32_t instanceID = 0;
    int32_t identifier = 0;
    void* extraData = nullptr;
};

LogType LogTypeForMode(uint32_t mode);
ConsoleChannel ConsoleChannelForMode(uint32_t mode);

void EngineLog(const char* message, int32_t errorNumber, const char* file, int32_t line, uint32_t mode,
               int32_t instanceID = 0, int32_t identifier = 0, void* extraData = nullptr);
void AttachLogStackTrace(LogEntry& entry);
void DispatchLogEntry(const LogEntry& entry);

// Formats the message with printf rules, then logs it.
void EngineLogFormat(const char* file, int32_t line, uint32_t mode, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

// A result with bit 0 clear means the callback consumed the text.
using ConsolePrintCallback = bool (*)(int channel, const char* format, va_list args);
void SetConsolePrintCallback(ConsolePrintCallback callback);
ConsolePrintCallback GetConsolePrintCallback();

void ConsolePrintV(int channel, const char* format, va_list args);
void ConsolePrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void ErrorPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void AssertPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void WarningPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LogPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The provider is installed by the scripting bridge; it may replace file and line
// with the script's source location.
using LogStackTraceProvider = void (*)(const std::string& message, std::string& fullTrace, std::string& strippedTrace,
                                       int32_t errorNumber, std::string& file, int32_t& line, uint32_t mode,
                                       int32_t instanceID);
void SetLogStackTraceProvider(LogStackTraceProvider provider);
LogStackTraceProvider GetLogStackTraceProvider();

void SetStackTraceModeAll(int mode);
void SetStackTraceModeForType(int type, int mode);
int GetStackTraceModeForType(int type);
// Reads "stackTraceLogType" ("None", "ScriptOnly", "Full"); other values are ignored.
bool ApplyStackTraceLogTypeArgument(const char* value);

// Prints text line by line in pieces of at most maximum characters (-1 = 1023).
void PrintLongText(const char* text, int maximum = -1);

// Entries written by the script runtime carry their own stack trace. The bridge
// installs the handler; until then script entries go straight to DispatchLogEntry.
using ScriptLogEntryHandler = void (*)(LogEntry& entry);
void SetScriptLogEntryHandler(ScriptLogEntryHandler handler);
void DispatchScriptLogEntry(LogEntry& entry);

void ShutdownLog();

// Test instrument: sees every entry that reaches DispatchLogEntry (dropped
// recursive entries excluded), before the listeners and the console.
using LogEntryObserver = void (*)(const LogEntry& entry, void* userData);
void SetLogEntryObserver(LogEntryObserver observer, void* userData);

#define VELTO_LOG_ERROR(...) EngineLogFormat(__FILE__, __LINE__, kLogModeError, __VA_ARGS__)
#define VELTO_LOG_WARNING(...) EngineLogFormat(__FILE__, __LINE__, kLogModeWarning, __VA_ARGS__)
#define VELTO_LOG(...) EngineLogFormat(__FILE__, __LINE__, kLogModeLog, __VA_ARGS__)
