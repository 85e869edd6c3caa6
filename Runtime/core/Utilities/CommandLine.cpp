/*
 * Answers option queries by scanning the stored argument array afresh each time, while the three
 * mode flags are computed once and then read directly. All of it rests on one file-level record
 * that ParseCommandLineFlags fills, so queries made earlier find no arguments and every flag
 * false. Nothing here takes a lock.
 */
#include "Runtime/core/Utilities/CommandLine.h"

#include "Runtime/core/EngineLog.h"
#include "Runtime/core/Strings/StringUtilities.h"

namespace
{
struct CommandLine
{
    int32_t argumentCount = 0;
    const char* const* arguments = nullptr;
    bool batchMode = false;
    bool testRun = false;
    bool automated = false;
};

CommandLine s_CommandLine;

bool IsOption(const char* argument, const char* name)
{
    // Exactly one dash is stepped over, so "-batchmode" matches the name "batchmode" and
    // "--batchmode" does not.
    return argument != nullptr && argument[0] == '-' && CompareStringsIgnoreCase(argument + 1, name) == 0;
}

// Index of the first argument that matches the option, or -1.
int32_t FindOption(const char* name)
{
    for (int32_t i = 0; i < s_CommandLine.argumentCount; ++i)
    {
        if (IsOption(s_CommandLine.arguments[i], name))
            return i;
    }
    return -1;
}
} // namespace

void ParseCommandLineFlags(int32_t argumentCount, const char* const* arguments)
{
    // A null array or a negative count becomes a count of 0, which keeps the scanning loops from
    // touching the array.
    s_CommandLine.argumentCount = arguments != nullptr && argumentCount > 0 ? argumentCount : 0;
    s_CommandLine.arguments = arguments;
    // The flag queries below search the stored record, so the count and the array must be in place
    // first.
    s_CommandLine.batchMode = HasCommandLineOption("batchmode");
    s_CommandLine.testRun = HasCommandLineOption("runTests") || HasCommandLineOption("runEditorTests");
    s_CommandLine.automated = HasCommandLineOption("automated");
    if (HasCommandLineOption("stackTraceLogType"))
        ApplyStackTraceLogTypeArgument(GetFirstCommandLineValue("stackTraceLogType").c_str());
}

bool HasCommandLineOption(const char* name)
{
    return FindOption(name) >= 0;
}

dynamic_array<core::string> GetCommandLineValues(const char* name)
{
    dynamic_array<core::string> values;
    const int32_t option = FindOption(name);
    if (option < 0)
        return values;
    for (int32_t i = option + 1; i < s_CommandLine.argumentCount; ++i)
    {
        const char* argument = s_CommandLine.arguments[i];
        // With "-name a - b -other c" the values are "a", "-" and "b". A negative number such as
        // "-5" ends the list as well.
        if (argument == nullptr || (argument[0] == '-' && argument[1] != '\0'))
            break;
        values.PushBack(core::string(argument));
    }
    return values;
}

// An absent option and one without values both give the empty string; HasCommandLineOption tells
// them apart.
core::string GetFirstCommandLineValue(const char* name)
{
    dynamic_array<core::string> values = GetCommandLineValues(name);
    return values.size() == 0 ? core::string() : core::string(values[0]);
}

bool IsBatchMode()
{
    return s_CommandLine.batchMode;
}

void SetBatchMode(bool batchMode)
{
    // Only the flag changes: HasCommandLineOption("batchmode") still answers from the arguments.
    s_CommandLine.batchMode = batchMode;
}

bool IsInteractiveSession()
{
    return !s_CommandLine.batchMode && !s_CommandLine.automated && !s_CommandLine.testRun;
}
