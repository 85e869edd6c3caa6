/*
 * Turns a log call into an entry, may add a stack trace, and delivers it to the observer, the
 * LogMessage listeners and the console. Control runs from EngineLogFormat through EngineLog and
 * AttachLogStackTrace to DispatchLogEntry; script entries join at that last step or go to an
 * installed handler instead. The mode bits choose both the log type, which indexes the stack-trace
 * table, and the console channel. The table and callbacks are process-wide and have no lock here.
 */
#include "Runtime/core/EngineLog.h"

#include <cstdio>
#include <cstring>
#include <pthread.h>

#include "Runtime/core/EngineCallbacks.h"
#include "Runtime/core/Threads/ThreadIdentity.h"

namespace
{
// Types 0-5; type 5 has no entries of its own but keeps its slot in the table
// that the player settings fill.
int s_StackTraceModes[kLogTypeCount] = {
    kStackTraceScriptOnly, kStackTraceScriptOnly, kStackTraceScriptOnly,
    kStackTraceNone,       kStackTraceScriptOnly, kStackTraceScriptOnly,
};

ConsolePrintCallback s_ConsolePrintCallback = nullptr;
LogStackTraceProvider s_StackTraceProvider = nullptr;
ScriptLogEntryHandler s_ScriptLogEntryHandler = nullptr;
LogEntryObserver s_LogEntryObserver = nullptr;
void* s_LogEntryObserverData = nullptr;

// Per-thread recursion guard: a log call made while this thread is dispatching
// an entry (from a listener or a console callback) is dropped.
thread_local bool t_InDispatch = false;

void PrintOnChannel(int channel, const char* format, ...) __attribute__((format(printf, 2, 3)));
void PrintOnChannel(int channel, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    ConsolePrintV(channel, format, args);
    va_end(args);
}

// vsnprintf returns the full length even when it cuts the text, so a longer message needs just one
// more pass into a string of the right size. 511 characters fit the stack buffer; 512 do not,
// because of the terminator.
std::string FormatV(const char* format, va_list args)
{
    va_list copy;
    // The first pass consumes its argument list, so it works on a copy and leaves args for the
    // second.
    va_copy(copy, args);
    char small[512];
    const int length = vsnprintf(small, sizeof(small), format, copy);
    va_end(copy);
    if (length < 0)
        return std::string();
    if (static_cast<size_t>(length) < sizeof(small))
        return std::string(small, static_cast<size_t>(length));
    std::string text(static_cast<size_t>(length), '\0');
    vsnprintf(text.data(), text.size() + 1, format, args);
    return text;
}
} // namespace

// The first matching mask wins: 17 (0x11) meets 0x102951 and is an error, while 512 (0x200) meets
// only 0x1280 and is a warning. Without a match the type is plain log.
LogType LogTypeForMode(uint32_t mode)
{
    if (mode & 0x20000)
        return kLogTypeException;
    if (mode & 0x102951)
        return kLogTypeError;
    if (mode & 0x200002)
        return kLogTypeAssert;
    if (mode & 0x1280)
        return kLogTypeWarning;
    return kLogTypeLog;
}

// Has its own masks and order, so channel and type can differ: mode 5 is an error by type, yet
// prints on the log channel because 0x404 is tested first. A mode without a match goes to the
// error channel.
ConsoleChannel ConsoleChannelForMode(uint32_t mode)
{
    if (mode & 0x404)
        return kConsoleLog;
    if (mode & 0x280)
        return kConsoleWarning;
    if (mode & 0x200002)
        return kConsoleAssert;
    return kConsoleError;
}

void EngineLog(const char* message, int32_t errorNumber, const char* file, int32_t line, uint32_t mode,
               int32_t instanceID, int32_t identifier, void* extraData)
{
    // Dropped here already, so a recursive call builds no entry (and allocates
    // nothing) while the thread dispatches.
    if (t_InDispatch)
        return;
    LogEntry entry;
    entry.message = message != nullptr ? message : "";
    entry.errorNumber = errorNumber;
    entry.file = file != nullptr ? file : "";
    entry.line = line;
    entry.mode = mode;
    entry.instanceID = instanceID;
    entry.identifier = identifier;
    entry.extraData = extraData;
    AttachLogStackTrace(entry);
}

void EngineLogFormat(const char* file, int32_t line, uint32_t mode, const char* format, ...)
{
    if (t_InDispatch)
        return;
    va_list args;
    va_start(args, format);
    const std::string message = FormatV(format, args);
    va_end(args);
    EngineLog(message.c_str(), 0, file, line, mode);
}

// Leaves the traces as they are when the mode forbids them, when the type's setting is none, or
// when script-only finds no provider; the entry is dispatched in every case.
void AttachLogStackTrace(LogEntry& entry)
{
    if (!(entry.mode & kLogModeNoStackTrace))
    {
        const int traceMode = s_StackTraceModes[LogTypeForMode(entry.mode)];
        if (traceMode == kStackTraceFull)
        {
            entry.stackTrace = "Stacktrace is not supported on this platform.";
            entry.strippedStackTrace = entry.stackTrace;
        }
        else if (traceMode == kStackTraceScriptOnly && s_StackTraceProvider != nullptr)
        {
            const std::string message = entry.message;
            // The provider edits copies of file and line, which are written back afterwards, so
            // the console can name the script's source location.
            std::string file = entry.file;
            int32_t line = entry.line;
            s_StackTraceProvider(message, entry.stackTrace, entry.strippedStackTrace, entry.errorNumber, file, line,
                                 entry.mode, entry.instanceID);
            entry.file = file;
            entry.line = line;
        }
    }
    DispatchLogEntry(entry);
}

void DispatchLogEntry(const LogEntry& entry)
{
    // Needed besides the test in EngineLog, because script entries can arrive here directly.
    if (t_InDispatch)
        return;
    // Set before the observer runs, so logging from the observer, a listener or the console
    // callback is dropped instead of recursing.
    t_InDispatch = true;

    const LogType type = LogTypeForMode(entry.mode);
    if (s_LogEntryObserver != nullptr)
        s_LogEntryObserver(entry, s_LogEntryObserverData);
    GetEngineCallbacks().LogMessage.Invoke(entry.message.c_str(), entry.stackTrace.c_str(), static_cast<int>(type),
                                           IsMainThread());

    std::string consoleText = entry.message;
    if (!entry.strippedStackTrace.empty())
    {
        consoleText += '\n';
        consoleText += entry.strippedStackTrace;
    }

    const int channel = ConsoleChannelForMode(entry.mode);
    // Either bit of 0x300 is enough: kLogModeWarning is 0x200, so such warnings show file and line
    // even when their type is set to none.
    if (s_StackTraceModes[type] != kStackTraceNone || (entry.mode & kLogModeFileLineAlways))
    {
        char errorText[32] = "";
        if (entry.errorNumber != 0)
            snprintf(errorText, sizeof(errorText), "Error: %i ", entry.errorNumber);
        // One-line text keeps the location beside it, as in "Boom (Error: 5 Filename: a.cpp Line:
        // 12)"; text with a line break or trace gets the location on a separate line, then a blank
        // one.
        const bool multiLine = consoleText.find('\n') != std::string::npos;
        PrintOnChannel(channel, "%s %s(%sFilename: %s Line: %i)%s", consoleText.c_str(), multiLine ? "\n" : "",
                       errorText, entry.file.c_str(), entry.line, multiLine ? "\n\n" : "\n");
    }
    else
    {
        PrintOnChannel(channel, "%s\n", entry.message.c_str());
    }

    t_InDispatch = false;
}

void SetConsolePrintCallback(ConsolePrintCallback callback)
{
    s_ConsolePrintCallback = callback;
}

ConsolePrintCallback GetConsolePrintCallback()
{
    return s_ConsolePrintCallback;
}

// The callback sees the text first: false ends the call, true lets the text go to stdout as well.
// It gets a copy of the list because vfprintf still needs args unread.
void ConsolePrintV(int channel, const char* format, va_list args)
{
    if (s_ConsolePrintCallback != nullptr)
    {
        va_list copy;
        va_copy(copy, args);
        const bool result = s_ConsolePrintCallback(channel, format, copy);
        va_end(copy);
        if ((static_cast<unsigned>(result) & 1u) == 0)
            return;
    }
    vfprintf(stdout, format, args);
    fflush(stdout);
}

// These printers build no log entry, so they reach no LogMessage listener and are not dropped
// during a dispatch.
#define VELTO_DEFINE_CONSOLE_PRINT(function, channel)                                                                  \
    void function(const char* format, ...)                                                                             \
    {                                                                                                                  \
        va_list args;                                                                                                  \
        va_start(args, format);                                                                                        \
        ConsolePrintV(channel, format, args);                                                                          \
        va_end(args);                                                                                                  \
    }

VELTO_DEFINE_CONSOLE_PRINT(ConsolePrintf, kConsolePlain)
VELTO_DEFINE_CONSOLE_PRINT(ErrorPrintf, kConsoleError)
VELTO_DEFINE_CONSOLE_PRINT(AssertPrintf, kConsoleAssert)
VELTO_DEFINE_CONSOLE_PRINT(WarningPrintf, kConsoleWarning)
VELTO_DEFINE_CONSOLE_PRINT(LogPrintf, kConsoleLog)
#undef VELTO_DEFINE_CONSOLE_PRINT

void SetLogStackTraceProvider(LogStackTraceProvider provider)
{
    s_StackTraceProvider = provider;
}

LogStackTraceProvider GetLogStackTraceProvider()
{
    return s_StackTraceProvider;
}

void SetStackTraceModeAll(int mode)
{
    for (int& entry : s_StackTraceModes)
        entry = mode;
}

void SetStackTraceModeForType(int type, int mode)
{
    // Slot 5 passes although no mode maps to it; the test keeps the index inside the six-entry
    // table.
    if (type < 0 || type >= kLogTypeCount)
    {
        EngineLogFormat(__FILE__, __LINE__, kLogModeError,
                        "SetStackTraceModeForType(): log type %d out of range (0-%d)", type, kLogTypeCount - 1);
        return;
    }
    s_StackTraceModes[type] = mode;
}

int GetStackTraceModeForType(int type)
{
    if (type < 0 || type >= kLogTypeCount)
        return kStackTraceNone;
    return s_StackTraceModes[type];
}

// Matches the whole word with exact case and sets all six slots; null or another word returns
// false and leaves the table alone.
bool ApplyStackTraceLogTypeArgument(const char* value)
{
    if (value == nullptr)
        return false;
    if (strcmp(value, "None") == 0)
        SetStackTraceModeAll(kStackTraceNone);
    else if (strcmp(value, "ScriptOnly") == 0)
        SetStackTraceModeAll(kStackTraceScriptOnly);
    else if (strcmp(value, "Full") == 0)
        SetStackTraceModeAll(kStackTraceFull);
    else
        return false;
    return true;
}

// With a limit of 4, the lines "abcdef" and "gh" print as abcd, ef and gh. A run of line breaks
// counts as one, so blank lines vanish.
void PrintLongText(const char* text, int maximum)
{
    if (text == nullptr)
        return;
    const size_t pieceLimit = maximum < 0 ? 1023 : static_cast<size_t>(maximum);
    // With a limit of 0 the cursor would never advance and the loop below would not end.
    if (pieceLimit == 0)
        return;
    const char* cursor = text;
    while (*cursor == '\r' || *cursor == '\n')
        ++cursor;
    while (*cursor != '\0')
    {
        size_t length = 0;
        while (length < pieceLimit && cursor[length] != '\0' && cursor[length] != '\r' && cursor[length] != '\n')
            ++length;
        ConsolePrintf("%s\n", std::string(cursor, length).c_str());
        cursor += length;
        if (*cursor == '\r' || *cursor == '\n')
        {
            while (*cursor == '\r' || *cursor == '\n')
                ++cursor;
        }
    }
}

void SetScriptLogEntryHandler(ScriptLogEntryHandler handler)
{
    s_ScriptLogEntryHandler = handler;
}

// An installed handler takes the entry over, and the listeners and console see it only if the
// handler passes it on. No trace is collected here.
void DispatchScriptLogEntry(LogEntry& entry)
{
    if (s_ScriptLogEntryHandler != nullptr)
        s_ScriptLogEntryHandler(entry);
    else
        DispatchLogEntry(entry);
}

void ShutdownLog()
{
    // The log keeps no heap state between calls: entries live on the caller's
    // stack. What stays is the process-wide configuration, reset here so that a
    // restarted runtime starts from the defaults.
    s_StackTraceProvider = nullptr;
    s_ScriptLogEntryHandler = nullptr;
}

void SetLogEntryObserver(LogEntryObserver observer, void* userData)
{
    s_LogEntryObserver = observer;
    s_LogEntryObserverData = userData;
}
