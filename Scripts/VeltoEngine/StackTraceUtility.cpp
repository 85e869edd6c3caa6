/*
 * Turns script call stacks and exceptions into trace text, and reports exceptions that nothing
 * caught. Live frames come from the runtime through FormatCurrentFrames and are written by
 * FormatFrames; PostprocessStacktrace instead rewrites existing trace text line by line, and
 * ExtractStringFromExceptionInternal joins the traces of an exception chain and ends with the live
 * frames. The formatter and the rewriter share the stored project folder prefix, so
 * SetProjectFolder has to run before any trace whose paths should come out shortened. The
 * unhandled path starts at RegisterUECatcher, which hooks the domain; the hook logs the whole
 * chain and then passes the outermost exception to the native handler.
 */
#include "Scripts/VeltoEngine/StackTraceUtility.h"

#include <string>
#include <string_view>
#include <vector>

#include "Platform/ambrel/Metadata.h"
#include "Platform/ambrel/RuntimeApi.h"
#include "Platform/corlib/Exceptions.h"
#include "Scripts/VeltoEngine/Debug.h"

namespace VeltoEngine
{
namespace
{
// The texts of the trace format. A frame reads
//     Namespace.Type:Method(ParamType, ParamType) (at file:line)
// and a raw trace line "at Type.Method() [0x12] in: file:line" is rewritten
// to the same shape.
constexpr std::u16string_view kTraceTypeSeparator = u":";
constexpr std::u16string_view kTraceParametersOpen = u"(";
constexpr std::u16string_view kTraceParameterSeparator = u", ";
constexpr std::u16string_view kTraceClose = u")";
constexpr std::u16string_view kTraceLocationOpen = u" (at ";
constexpr std::u16string_view kTraceRethrow = u"Rethrow as ";
constexpr std::u16string_view kTraceDescriptionSeparator = u": ";
constexpr std::u16string_view kTraceBackslash = u"\\";
constexpr std::u16string_view kTraceSlash = u"/";
// Raw trace lines.
constexpr std::u16string_view kTraceSkippedPrefix = u"VeltoEngine.DebugLogHandler:";
constexpr std::u16string_view kTraceEndMarker = u"--- end of script frames";
constexpr std::u16string_view kTraceOffsetOpen = u" [0x";
constexpr std::u16string_view kTraceOffsetClose = u"]";
// Searched for anywhere in a line, whereas kTraceSkippedPrefix and the runtime prefixes below must
// stand at its start. The second text has no end mark, so it also catches longer method names that
// begin with Log.
constexpr std::u16string_view kTraceSkippedContents[] = {u"StackTraceUtility:", u"VeltoEngine.Debug:Log",
                                                         u"VeltoEngine.DebugLogHandler:"};
constexpr std::u16string_view kTraceInvokeStart = u"(runtime-invoke)";
constexpr std::u16string_view kTraceInvokeEnd = u"()";
constexpr std::u16string_view kTraceAtPrefix = u"at ";
constexpr std::u16string_view kTraceRemoved = u"<native>";
constexpr std::u16string_view kTraceLocation = u" in: ";
static_assert(kTraceAtPrefix.size() == 3 && kTraceLocation.size() == 5);
// The dot in the namespace entries matters: "System.Int32" matches but "Systems.Run" does not.
constexpr std::u16string_view kRuntimeFramePrefixes[] = {u"System.",
                                                         u"ambrel.",
                                                         u"corlib.",
                                                         u"(runtime-invoke)",
                                                         u"VeltoEngine.SetupCoroutine",
                                                         u"VeltoEngine.UnhandledExceptionHandler"};
// Frames of these types never show where they are: they are the logging path
// itself, not the code that logged. (type name, namespace, method or empty)
struct StackTraceExcludedFrame
{
    const char* type;
    const char* nameSpace;
    const char* method;
};
// An empty method covers the whole type. MonoBehaviour names one, so frames of its other methods
// keep their location.
constexpr StackTraceExcludedFrame kStackTraceExcludedFrames[] = {
    {"Debug", "VeltoEngine", ""},
    {"ScriptLogger", "VeltoEngine", ""},
    {"DebugLogHandler", "VeltoEngine", ""},
    {"StackTraceUtility", "VeltoEngine", ""},
    {"MonoBehaviour", "VeltoEngine", "PrintMessage"},
};

// Copies by length, not up to a terminator, and turns a null string into empty text, so callers
// can pass a missing message or trace straight in.
std::u16string TraceText(const Ref<System::String>& text)
{
    if (text.GetObject() == nullptr)
        return std::u16string();
    return std::u16string(text->Chars(), static_cast<size_t>(text->Length()));
}

Ref<System::String> TraceString(const std::u16string& text)
{
    return System::String::NewUtf16(text.data(), static_cast<int32_t>(text.size()));
}

// Metadata names and file paths are UTF-8 while the trace is built in UTF-16; a temporary script
// string does the conversion.
std::u16string TraceUtf16(const std::string& utf8)
{
    return TraceText(System::String::New(utf8.c_str(), utf8.size()));
}

void TraceReplaceAll(std::u16string& text, std::u16string_view from, std::u16string_view to)
{
    // An empty search text is found at every position, so without this test the loop would not
    // end. PostprocessStacktrace relies on it when the project folder is empty.
    if (from.empty())
        return;
    // The search resumes behind the inserted text, so a replacement that contains the search text
    // is not replaced again.
    for (size_t at = text.find(from); at != std::u16string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

bool TraceIsSpace(char16_t c)
{
    // Includes the carriage return, which is how lines that end in CR LF lose the CR after being
    // split at the line feed.
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\v' || c == u'\f';
}

std::u16string TraceTrim(const std::u16string& text)
{
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && TraceIsSpace(text[begin]))
        ++begin;
    while (end > begin && TraceIsSpace(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

bool TraceStartsWith(const std::u16string& text, std::u16string_view prefix)
{
    return text.size() >= prefix.size() && std::u16string_view(text).substr(0, prefix.size()) == prefix;
}

bool TraceEndsWith(const std::u16string& text, std::u16string_view suffix)
{
    return text.size() >= suffix.size() && std::u16string_view(text).substr(text.size() - suffix.size()) == suffix;
}

// True if the line starts with one of the runtime prefixes; the caller decides whether an offset
// or a leading "at " is still on it.
bool TraceIsRuntimeFrame(const std::u16string& line)
{
    for (std::u16string_view prefix : kRuntimeFramePrefixes)
        if (TraceStartsWith(line, prefix))
            return true;
    return false;
}

bool TraceIsExcludedFrame(const ambrel::Method& method)
{
    // Type, namespace and method are compared exactly. The method's class must not be null, which
    // FormatFrames has checked by then.
    for (const StackTraceExcludedFrame& excluded : kStackTraceExcludedFrames)
        if (method.m_Class->m_Name == excluded.type && method.m_Class->m_Namespace == excluded.nameSpace &&
            (excluded.method[0] == '\0' || method.m_Name == excluded.method))
            return true;
    return false;
}

std::u16string TraceProjectFolder()
{
    return TraceText(Statics<StackTraceUtility>().s_ProjectFolderPrefix);
}

std::u16string ExceptionTypeName(System::Exception* exception)
{
    return TraceUtf16(ambrel::ClassFullName(exception->GetClass()));
}
} // namespace

void StackTraceUtility::StaticConstructor()
{
    s_Statics.s_ProjectFolderPrefix = System::String::New("");
}

// Stores the folder with forward slashes, because both users compare it with paths already
// converted that way. The text is removed as given, so the closing slash counts: "C:\Game\" turns
// "C:/Game/Assets/A.cs" into "Assets/A.cs", while "C:\Game" would leave "/Assets/A.cs". The folder
// must not be null.
void StackTraceUtility::SetProjectFolder(Ref<System::String> folder)
{
    std::u16string text(folder->Chars(), static_cast<size_t>(folder->Length()));
    TraceReplaceAll(text, kTraceBackslash, kTraceSlash);
    Statics<StackTraceUtility>().s_ProjectFolderPrefix = TraceString(text);
}

Ref<System::String> StackTraceUtility::ExtractStackTrace()
{
    return FormatCurrentFrames(1);
}

// Writes one line per frame, for example "Game.Player:Hit(Int32) (at Assets/Player.cs:12)".
// Parameter types appear by short name, without their namespace.
Ref<System::String> StackTraceUtility::FormatFrames(const Frame* frames, int32_t count)
{
    const std::u16string projectFolder = TraceProjectFolder();
    std::u16string text;
    text.reserve(255);
    for (int32_t i = 0; i < count; ++i)
    {
        const ambrel::Method* method = frames[i].method;
        // A frame without a method or class has nothing to print and is left out entirely, without
        // an empty line in its place.
        if (method == nullptr || method->m_Class == nullptr)
            continue;
        const ambrel::Class* type = method->m_Class;
        if (!type->m_Namespace.empty())
        {
            text += TraceUtf16(type->m_Namespace);
            text += u".";
        }
        text += TraceUtf16(type->m_Name);
        text += kTraceTypeSeparator;
        text += TraceUtf16(method->m_Name);
        text += kTraceParametersOpen;
        for (size_t p = 0; p < method->m_Parameters.size(); ++p)
        {
            // The separator depends on the position, not on whether a name was written, so an
            // unresolved second type of three gives "(A, , C)" and the parameter count stays
            // readable.
            if (p != 0)
                text += kTraceParameterSeparator;
            const ambrel::Type* parameter = method->m_Parameters[p];
            if (parameter != nullptr && parameter->klass != nullptr)
                text += TraceUtf16(parameter->klass->m_Name);
        }
        text += kTraceClose;
        // An excluded frame still gets its line; just the location is held back.
        if (frames[i].file != nullptr && frames[i].file[0] != '\0' && !TraceIsExcludedFrame(*method))
        {
            std::u16string file = TraceUtf16(frames[i].file);
            TraceReplaceAll(file, kTraceBackslash, kTraceSlash);
            // Removes the folder only at the start of the path. The slashes are converted first,
            // since the stored prefix has no backslashes.
            if (!projectFolder.empty() && TraceStartsWith(file, projectFolder))
                file.erase(0, projectFolder.size());
            text += kTraceLocationOpen;
            text += file;
            text += kTraceTypeSeparator;
            text += TraceUtf16(std::to_string(frames[i].line));
            text += kTraceClose;
        }
        text += u"\n";
    }
    return TraceString(text);
}

// Formats the current call stack without its first skip entries; skip must not be negative. With 5
// frames and a skip of 1, methods 1 to 4 move to frames 0 to 3.
Ref<System::String> StackTraceUtility::FormatCurrentFrames(int32_t skip)
{
    const ambrel::Method* methods[64];
    // At most 64 frames are requested, the size of both local arrays; the two sizes and this
    // argument must change together.
    const int32_t count = RuntimeApiCurrentInvocationFrames(methods, 64);
    // Limits the skip to the number of frames, so the count handed to FormatFrames is never
    // negative. An empty stack gives an empty text.
    const int32_t first = skip < count ? skip : count;
    Frame frames[64];
    for (int32_t i = first; i < count; ++i)
        frames[i - first].method = methods[i];
    return FormatFrames(frames, count - first);
}

bool StackTraceUtility::IsRuntimeFrameLine(Ref<System::Object> line)
{
    Ref<System::String> text = Cast<System::String>(line);
    return TraceIsRuntimeFrame(TraceText(text));
}

// Cleans a trace in one pass: split and trim, drop unwanted lines, then rewrite the rest. "at
// Foo.Bar() [0x12] in: A\B.cs:7" becomes "Foo.Bar() (at A/B.cs:7)". With the flag off, runtime
// frames and the end marker stay in. Null gives an empty string.
Ref<System::String> StackTraceUtility::PostprocessStacktrace(Ref<System::String> trace,
                                                             bool stripEngineInternalInformation)
{
    if (trace.GetObject() == nullptr)
        return System::String::New("");
    const std::u16string whole = TraceText(trace);
    std::vector<std::u16string> lines;
    // A text with n line feeds gives n + 1 pieces, so "a\nb\n" yields "a", "b" and an empty last
    // line. That empty line is dropped later but still serves as the next line in the runtime
    // frame test.
    for (size_t start = 0;;)
    {
        const size_t end = whole.find(u'\n', start);
        lines.push_back(
            TraceTrim(whole.substr(start, end == std::u16string::npos ? std::u16string::npos : end - start)));
        if (end == std::u16string::npos)
            break;
        start = end + 1;
    }
    const std::u16string projectFolder = TraceProjectFolder();
    std::u16string out;
    out.reserve(whole.size());
    for (size_t i = 0; i < lines.size(); ++i)
    {
        std::u16string line = lines[i];
        if (line.empty() || line[0] == u'\n' || TraceStartsWith(line, kTraceSkippedPrefix))
            continue;
        if (stripEngineInternalInformation)
        {
            // Ends the whole pass, not just this line: whatever follows the marker is cut off.
            if (TraceStartsWith(line, kTraceEndMarker))
                break;
            // Of several runtime frames in a row only the last is kept, the one next to other
            // code. For "System.A", "System.B [0x1] in: f:1", "Game.C" the first is dropped and
            // the second shrinks to "System.B". The last line of the trace has no successor and
            // skips this test.
            if (i + 1 < lines.size() && TraceIsRuntimeFrame(line))
            {
                if (TraceIsRuntimeFrame(lines[i + 1]))
                    continue;
                // Cuts everything from the offset on, so the kept runtime frame loses its file
                // location too.
                const size_t at = line.find(kTraceOffsetOpen);
                if (at != std::u16string::npos)
                    line.resize(at);
            }
        }
        bool skipped = false;
        for (std::u16string_view content : kTraceSkippedContents)
            skipped = skipped || line.find(content) != std::u16string::npos;
        if (skipped)
            continue;
        // Catches the invoke lines that the runtime frame test let through, such as the last one
        // of a run.
        if (stripEngineInternalInformation && TraceStartsWith(line, kTraceInvokeStart) &&
            TraceEndsWith(line, kTraceInvokeEnd))
            continue;
        if (TraceStartsWith(line, kTraceAtPrefix))
            line.erase(0, kTraceAtPrefix.size());
        // Takes out the offset alone, from its leading space through the bracket, and leaves the
        // location behind it. An offset without a closing bracket stays as it is.
        const size_t open = line.find(kTraceOffsetOpen);
        if (open != std::u16string::npos)
        {
            const size_t close = line.find(kTraceOffsetClose, open);
            if (close != std::u16string::npos && close > open)
                line.erase(open, close + kTraceOffsetClose.size() - open);
        }
        TraceReplaceAll(line, kTraceRemoved, u"");
        // Has to come before the folder is removed, because the stored prefix holds forward
        // slashes. Unlike in FormatFrames, the folder is removed wherever it occurs in the line.
        TraceReplaceAll(line, kTraceBackslash, kTraceSlash);
        TraceReplaceAll(line, projectFolder, u"");
        for (char16_t& c : line)
            if (c == u'\\')
                c = u'/';
        // Searches from the end, so the last " in: " is taken as the start of the location and an
        // earlier one stays in the text.
        const size_t location = line.rfind(kTraceLocation);
        if (location != std::u16string::npos)
        {
            line.erase(location, kTraceLocation.size());
            line.insert(location, kTraceLocationOpen);
            line += kTraceClose;
        }
        out += line;
        out += u"\n";
    }
    return TraceString(out);
}

// Walks from the given exception to its innermost cause. The message ends up as the innermost
// description, and the trace lists the innermost frames first. For E1 "load" with trace T1 around
// E2 "disk" with trace T2, the message is "E2: disk" and the trace is T2, "Rethrow as E1: load",
// T1, then the current frames. Both reference parameters are set only if the argument is an
// exception.
Ref<System::String> StackTraceUtility::ExtractStringFromExceptionInternal(Ref<System::Object> exceptionObject,
                                                                          Ref<System::String>& message,
                                                                          Ref<System::String>& stackTrace)
{
    if (exceptionObject.GetObject() == nullptr)
        Raise<System::ArgumentException>("ExtractStringFromExceptionInternal called with a null exception");
    Ref<System::Exception> exception = As<System::Exception>(exceptionObject);
    if (exception.GetObject() == nullptr)
        Raise<System::ArgumentException>(
            "ExtractStringFromExceptionInternal called with an object that is not a System.Exception");

    std::u16string builder;
    const Ref<System::String> ownTrace = exception->get_StackTrace();
    // Just a size estimate to save reallocations; the text may grow past it.
    builder.reserve(ownTrace.GetObject() != nullptr ? 2 * static_cast<size_t>(ownTrace->Length()) : 512);
    message = System::String::New("");
    std::u16string accumulated;
    for (Ref<System::Exception> current = exception; current.GetObject() != nullptr;)
    {
        const std::u16string trace = TraceText(current->get_StackTrace());
        // Each deeper trace goes in front of what has been gathered. The text is empty in the
        // first round only, since the rethrow line is added before every further one.
        accumulated = accumulated.empty() ? trace : trace + u"\n" + accumulated;
        std::u16string description = ExceptionTypeName(current.Get());
        const std::u16string text = TraceText(current->get_Message());
        // A message of nothing but white space counts as none, leaving the bare type name without
        // a colon.
        if (!TraceTrim(text).empty())
        {
            description += kTraceDescriptionSeparator;
            description += text;
        }
        // Overwritten in each round, which is why the innermost description remains.
        message = TraceString(description);
        Ref<System::Exception> inner = current->get_InnerException();
        if (inner.GetObject() == nullptr)
            break;
        accumulated = std::u16string(kTraceRethrow) + description + u"\n" + accumulated;
        current = inner;
    }
    builder += accumulated;
    builder += u"\n";
    // These frames show where the exception is being reported, not where it was thrown.
    builder += TraceText(FormatCurrentFrames(1));
    stackTrace = TraceString(builder);
    return stackTrace;
}

// FormatFrames and FormatCurrentFrames are not registered here, so the class description does not
// list them.
void StackTraceUtility::DescribeClass(ambrel::ClassBuilder<StackTraceUtility>& c)
{
    constexpr uint32_t kStatic = ambrel::kMethodPublic | ambrel::kMethodStatic;
    c.Flags(ambrel::kTypeAttrSealed)
        .StaticField("s_ProjectFolderPrefix", &s_Statics.s_ProjectFolderPrefix, ambrel::kFieldPrivate)
        .StaticConstructor<&StackTraceUtility::StaticConstructor>()
        .Method<&StackTraceUtility::SetProjectFolder>("SetProjectFolder", kStatic)
        .Method<&StackTraceUtility::ExtractStackTrace>("ExtractStackTrace", kStatic)
        .Method<&StackTraceUtility::PostprocessStacktrace>("PostprocessStacktrace", kStatic)
        .Method<&StackTraceUtility::ExtractStringFromExceptionInternal>("ExtractStringFromExceptionInternal", kStatic)
        .Method<&StackTraceUtility::IsRuntimeFrameLine>("IsRuntimeFrameLine", ambrel::kMethodPrivate | kStatic);
}

// ---- UnhandledExceptionHandler ----

namespace
{
// The domain's event calls plain functions; nothing may leave it as a C++
// exception, so a failure while reporting is dropped here.
void UnhandledExceptionCatcher(System::Object* exception, void*)
{
    try
    {
        UnhandledExceptionHandler::OnDomainUnhandledException(nullptr, Ref<System::Object>::FromObject(exception));
    }
    catch (...)
    {
    }
}
} // namespace

void UnhandledExceptionHandler::RegisterUECatcher()
{
    // The last argument is the user pointer, which the catcher ignores.
    RuntimeApiDomainAddUnhandledExceptionHandler(RuntimeApiDomainGet(), &UnhandledExceptionCatcher, nullptr);
}

// The sender is unused, and the catcher passes null for it.
void UnhandledExceptionHandler::OnDomainUnhandledException(Ref<System::Object>, Ref<System::Object> exceptionObject)
{
    Ref<System::Exception> exception = As<System::Exception>(exceptionObject);
    if (exception.GetObject() == nullptr)
    {
        // A thrown object that is not an exception has no type, message or trace to offer, yet the
        // native handler is still told, with three nulls.
        NativeUnhandledExceptionHandler(nullptr, nullptr, nullptr);
        return;
    }
    // The log receives every exception of the chain, while the native handler gets the type,
    // message and trace of the outermost one only.
    LogExceptionChain(exception);
    NativeUnhandledExceptionHandler(TraceString(ExceptionTypeName(exception.Get())), exception->get_Message(),
                                    exception->get_StackTrace());
}

// Logs outermost first, each exception as its own entry; null logs nothing.
void UnhandledExceptionHandler::LogExceptionChain(Ref<System::Exception> exception)
{
    for (Ref<System::Exception> current = exception; current.GetObject() != nullptr;
         current = current->get_InnerException())
        Debug::LogExceptionObject(current);
}

void UnhandledExceptionHandler::NativeUnhandledExceptionHandler(Ref<System::String> managedExceptionType,
                                                                Ref<System::String> managedExceptionMessage,
                                                                Ref<System::String> managedExceptionStack)
{
    // Made once, on the first call, and reused. The text must keep matching the native signature,
    // parameter types included.
    static InternalCall<void(System::String*, System::String*, System::String*)> s_Call(
        "VeltoEngine.UnhandledExceptionHandler::NativeUnhandledExceptionHandler(System.String,System.String,"
        "System.String)");
    // Any of the three may be null, as they are for a thrown object that is not an exception.
    s_Call(managedExceptionType.Get(), managedExceptionMessage.Get(), managedExceptionStack.Get());
}

void UnhandledExceptionHandler::DescribeClass(ambrel::ClassBuilder<UnhandledExceptionHandler>& c)
{
    constexpr uint32_t kPrivateStatic = ambrel::kMethodPrivate | ambrel::kMethodStatic;
    c.Flags(ambrel::kTypeAttrSealed)
        .Method<&UnhandledExceptionHandler::RegisterUECatcher>("RegisterUECatcher", kPrivateStatic)
        .Method<&UnhandledExceptionHandler::OnDomainUnhandledException>("OnDomainUnhandledException", kPrivateStatic)
        .Method<&UnhandledExceptionHandler::LogExceptionChain>("LogExceptionChain", kPrivateStatic)
        .Method<&UnhandledExceptionHandler::NativeUnhandledExceptionHandler>("NativeUnhandledExceptionHandler",
                                                                             kPrivateStatic);
}
} // namespace VeltoEngine
