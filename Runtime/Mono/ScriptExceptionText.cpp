/*
 * Turns script exceptions and script stacks into log text by running static script methods found
 * in the class cache. Those calls go through RunCatching, which keeps a throw inside a helper away
 * from the fatal exception policy. ExceptionToLogStrings serves exceptions, LogStackTraceHook
 * serves entries being logged and ScriptLogEntryHook serves entries that bring their own trace;
 * all three obtain the stripped trace from PostprocessStackTrace. The project-folder flag is
 * shared by the process, while the recursion flag belongs to one thread.
 */
#include "Runtime/Mono/ScriptExceptionText.h"

#include <cstdio>

#include "Platform/ambrel/ManagedException.h"
#include "Runtime/Mono/ScriptCall.h"
#include "Runtime/Mono/ScriptingClassCache.h"
#include "Runtime/core/Threads/ThreadIdentity.h"

namespace
{
constexpr const char* kNoSourceFile = "currently not available on ambrel";
constexpr uint32_t kLogModeNoSourcePosition = 0x4000;

bool s_ProjectFolderSet = false;
// Set while this thread asks the script side for a stack trace: script code
// that logs meanwhile gets no stack trace of its own instead of recursing.
thread_local bool t_InStackTraceHook = false;

// The cache is built on the main thread only; other threads use it once built.
ScriptingClassCache* CacheForThisThread()
{
    // Off the main thread null is an ordinary answer until the main thread has built the cache, so
    // callers must check it.
    return IsMainThread() ? ScriptingClassCacheInstance() : ScriptingClassCacheIfBuilt();
}

// The cast is unchecked, so the argument must be a script string. Copying by length keeps zero
// bytes inside the text.
std::string ToStdString(ScriptingObjectPtr string)
{
    const core::string text = ScriptStringToEngineString(reinterpret_cast<ScriptingStringPtr>(string));
    return std::string(text.c_str(), text.size());
}

// Clears the flag on each way out of the hook. The destructor writes false instead of restoring
// the former value, so scopes must not nest; the flag test at the top of LogStackTraceHook
// prevents that.
struct HookScope
{
    HookScope() { t_InStackTraceHook = true; }
    ~HookScope() { t_InStackTraceHook = false; }
    HookScope(const HookScope&) = delete;
    HookScope& operator=(const HookScope&) = delete;
};
} // namespace

std::string ScriptExceptionStackTrace(ScriptingExceptionPtr exception)
{
    if (exception == nullptr)
        return std::string();
    // The getter is called directly, not through a ScriptCall, so its throw arrives here as a C++
    // exception and becomes an empty trace.
    try
    {
        return ToStdString(exception->get_StackTrace().GetObject());
    }
    catch (const ambrel::ManagedExceptionThrow&)
    {
        return std::string();
    }
}

void ExceptionToLogStrings(ScriptingExceptionPtr exception, ScriptExceptionLogStrings& out)
{
    // Reset before the null test, so a reused record never keeps text from an earlier exception.
    out = ScriptExceptionLogStrings();
    if (exception == nullptr)
        return;
    ScriptingClassCache* cache = CacheForThisThread();
    ScriptingMethodPtr extract =
        cache != nullptr ? cache->stackTraceUtilityExtractStringFromExceptionInternal.method : nullptr;
    if (extract != nullptr)
    {
        // The script method writes into these two locals through their addresses, so they must
        // stay in place until RunCatching returns. The push order is the parameter order:
        // exception, message, stack trace.
        ScriptingObjectPtr message = nullptr;
        ScriptingObjectPtr stackTrace = nullptr;
        ScriptCall call;
        call.InitStatic(extract);
        call.PushObject(exception);
        call.PushOutReference(&message);
        call.PushOutReference(&stackTrace);
        call.SetLogException(false);
        ScriptingExceptionPtr thrown = nullptr;
        call.RunCatching(&thrown);
        if (thrown != nullptr)
        {
            char text[512];
            snprintf(
                text, sizeof(text),
                "Couldn't extract exception string from exception (another exception of class '%s' was thrown while "
                "processing the stack trace)",
                ClassName(RuntimeApiObjectGetClass(thrown)));
            EngineLog(text, 0, "", 468, kLogModeError);
            // Leaving here also skips the file assignment below: the record ends with an empty
            // file name and line -1.
            return;
        }
        out.message = ToStdString(message);
        out.stackTrace = ToStdString(stackTrace);
    }
    else
    {
        // No engine assembly to ask: the exception's own class, message and
        // recorded stack trace, so that nothing of it is lost.
        ScriptingClassPtr klass = RuntimeApiObjectGetClass(exception);
        // The class name stands alone unless a message can be read: class "Foo" with message "bad"
        // gives "Foo: bad", and an empty message or a throwing getter leaves "Foo".
        out.message = ClassName(klass);
        try
        {
            const std::string text = ToStdString(exception->get_Message().GetObject());
            if (!text.empty())
                out.message += ": " + text;
        }
        catch (const ambrel::ManagedExceptionThrow&)
        {
        }
        out.stackTrace = ScriptExceptionStackTrace(exception);
    }
    // PostprocessStackTrace leaves its output alone when it cannot run, so this copy makes the
    // full trace the fallback.
    out.strippedStackTrace = out.stackTrace;
    PostprocessStackTrace(out.stackTrace, out.strippedStackTrace);
    out.errorNumber = 0;
    out.file = kNoSourceFile;
    out.line = -1;
}

void PostprocessStackTrace(const std::string& text, std::string& out)
{
    ScriptingClassCache* cache = CacheForThisThread();
    if (cache == nullptr)
        return;
    if (!s_ProjectFolderSet && cache->stackTraceUtilitySetProjectFolder.method != nullptr)
    {
        // Set before the call, so the folder is sent once even if the call throws or leads back
        // here. While the method is absent the flag stays false and a later use tries again.
        s_ProjectFolderSet = true;
        ScriptCall call;
        call.InitStatic(cache->stackTraceUtilitySetProjectFolder.method);
        call.PushText("AMBRELTOBEIMPLEMENTED");
        ScriptingExceptionPtr ignored = nullptr;
        call.RunCatching(&ignored);
    }
    ScriptingMethodPtr postprocess = cache->stackTraceUtilityPostprocessStacktrace.method;
    if (postprocess == nullptr)
        return;
    ScriptCall call;
    call.InitStatic(postprocess);
    call.PushText(text.c_str());
    call.PushBool(true);
    ScriptingExceptionPtr thrown = nullptr;
    ScriptingObjectPtr result = call.RunCatching(&thrown);
    if (thrown != nullptr)
    {
        ConsolePrintf("Failed to postprocess stacktrace\n");
        return;
    }
    out = ToStdString(result);
}

void LogStackTraceHook(const std::string& /*message*/, std::string& fullTrace, std::string& strippedTrace,
                       int32_t /*errorNumber*/, std::string& file, int32_t& line, uint32_t mode, int32_t /*instanceID*/)
{
    if ((mode & kLogModeNoStackTrace) != 0 || t_InStackTraceHook || !IsThreadAttached())
        return;
    ScriptingClassCache* cache = CacheForThisThread();
    ScriptingMethodPtr extract = cache != nullptr ? cache->stackTraceUtilityExtractStackTrace.method : nullptr;
    if (extract == nullptr)
        return;
    // Covers the post-processing at the end as well, since that runs script code too.
    HookScope scope;
    ScriptCall call;
    call.InitStatic(extract);
    ScriptingExceptionPtr thrown = nullptr;
    ScriptingObjectPtr result = call.RunCatching(&thrown);
    if (thrown != nullptr)
    {
        ConsolePrintf("Failed to extract ambrel stacktrace from Log message\n");
        return;
    }
    fullTrace = ToStdString(result);
    // Stops before the position is added; otherwise an entry without a script stack would get a
    // trace made of the position alone.
    if (fullTrace.empty())
        return;
    if ((mode & kLogModeNoSourcePosition) == 0)
    {
        char position[64];
        snprintf(position, sizeof(position), " line %d]", line);
        fullTrace = fullTrace + "\n[" + file + position;
    }
    strippedTrace = fullTrace;
    PostprocessStackTrace(fullTrace, strippedTrace);
}

void ScriptLogEntryHook(LogEntry& entry)
{
    if (entry.strippedStackTrace.empty() && !entry.stackTrace.empty())
    {
        entry.strippedStackTrace = entry.stackTrace;
        PostprocessStackTrace(entry.stackTrace, entry.strippedStackTrace);
    }
    DispatchLogEntry(entry);
}

void InstallScriptLogHooks(bool install)
{
    if (install)
    {
        SetLogStackTraceProvider(&LogStackTraceHook);
        SetScriptLogEntryHandler(&ScriptLogEntryHook);
        return;
    }
    // Another provider installed in the meantime stays in place; the entry handler is cleared
    // without such a test.
    if (GetLogStackTraceProvider() == &LogStackTraceHook)
        SetLogStackTraceProvider(nullptr);
    SetScriptLogEntryHandler(nullptr);
}

void ResetStackTraceProjectFolderForTests()
{
    s_ProjectFolderSet = false;
}
