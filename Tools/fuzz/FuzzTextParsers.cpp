// Text parsers: the input is one selector byte and a text. Each parser gets
// the text as its callers hand it over (NUL-terminated, or as bytes and a
// length for the UTF-8 conversion). Selector 6 hands the text to the script
// side's response-header parser, on the script world started at its first
// input; selector 7 to the shell connection's status-line, URL and redirect
// readers.
#include <cstdint>
#include <string>
#include <vector>

#include "Platform/kit/web/WWWConnectionDelegate.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/core/Strings/PathUtilities.h"
#include "Runtime/core/Strings/StringUtilities.h"
#include "Runtime/core/Strings/UnicodeConversion.h"
#include "Runtime/core/Utilities/CommandLine.h"
#include "Runtime/math/Color.h"
#include "Runtime/platform/web/HeaderMap.h"
#include "Scripts/VeltoEngine/WWW.h"
#include "Tools/fuzz/FuzzScriptWorld.h"
#include "Tools/fuzz/FuzzSupport.h"

namespace
{
void CommandLine(const std::string& text)
{
    // Arguments split at spaces, as a shell would hand them over.
    std::vector<std::string> pieces;
    size_t start = 0;
    while (start <= text.size())
    {
        size_t end = text.find(' ', start);
        if (end == std::string::npos)
            end = text.size();
        pieces.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    std::vector<const char*> arguments;
    for (const std::string& piece : pieces)
        arguments.push_back(piece.c_str());
    ParseCommandLineFlags(static_cast<int32_t>(arguments.size()), arguments.data());
    HasCommandLineOption("batchmode");
    GetCommandLineValues("logFile");
    GetFirstCommandLineValue("stackTraceLogType");
    IsInteractiveSession();
    // The stored arguments point into pieces: forget them before they go.
    ParseCommandLineFlags(0, nullptr);
}

void Paths(const std::string& text)
{
    const core::string path(text.c_str());
    const size_t half = text.size() / 2;
    const core::string first(text.substr(0, half).c_str());
    const core::string second(text.substr(half).c_str());
    AppendPathComponent(first, second);
    AppendPathExtension(first, second);
    GetPathExtension(path);
    StripPathExtension(path);
    GetLastPathComponent(path);
    DeleteLastPathComponent(path);
    DeleteLastPathComponent(path, "/\\");
    GetPathAfterFirstSlash(path);
    StripLeadingSlash(path);
    std::string writable = text;
    ConvertBackslashesInPlace(writable.data());
    SkipPathPrefix(text.c_str(), second.c_str(), second.size(), true);
    SkipPathPrefix(text.c_str(), second.c_str(), second.size(), false);
    RebasePath(path, first, second);
}

void ScriptWorldClasses()
{
    MonoScript::RegisterClass();
    MonoManager::RegisterClass();
    ::MonoBehaviour::RegisterClass();
}

void ScriptHeaderText(const char* bytes, size_t size)
{
    FuzzRegisterObjectClasses(&ScriptWorldClasses);
    FuzzStartScriptWorld();
    Ref<System::String> text(System::String::New(bytes, size));
    Ref<VeltoEngine::WWW::HeaderDictionary> headers = VeltoEngine::WWW::ParseHeaderText(text);
    Ref<System::String> value;
    headers->TryGetValue(Ref<System::String>(System::String::New("CONTENT-TYPE")), value);
    FuzzCollectScriptGarbage();
}

// A web answer's status line and a URL with user information, as the shell's
// connection reads them; the halves also as a redirect's two ends.
void WebTexts(const std::string& text)
{
    int32_t status = 0;
    std::string reason;
    ReadWWWStatusLine(text, status, reason);
    ReadWWWStatusLine("HTTP/1.1 " + text, status, reason);
    std::string cleaned;
    std::string user;
    std::string password;
    SplitWWWUserInformation(text.c_str(), cleaned, user, password);
    const size_t half = text.size() / 2;
    IsWWWRedirectFollowed(text.substr(0, half).c_str(), text.substr(half).c_str(), &reason);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInitializeEngine();
    FuzzInput input(data, size);
    const uint8_t selector = input.Byte();
    const char* bytes = reinterpret_cast<const char*>(input.Data());
    // NUL-terminated copy: the parsers of C texts stop at the first NUL.
    const std::string text(bytes, input.Size());
    switch (selector % 8)
    {
    case 0:
        CommandLine(text);
        break;
    case 1:
    {
        ColorRGBA32 color;
        ParseHtmlColor(text.c_str(), color);
        break;
    }
    case 2:
        ParseIntText(text.c_str());
        ParseUInt64Text(text.c_str());
        break;
    case 3:
    {
        int consumed = 0;
        ParseFloatText(text.c_str(), &consumed);
        ParseFloatText(text.c_str());
        break;
    }
    case 4:
        Paths(text);
        break;
    case 6:
        ScriptHeaderText(bytes, input.Size());
        break;
    case 7:
        // URLs and status lines are short: a bounded text keeps each run fast.
        WebTexts(text.substr(0, 4096));
        break;
    default:
    {
        // One output unit per input byte, as the conversion asks.
        std::vector<uint16_t> output(input.Size() + 1);
        int32_t count = 0;
        ConvertUTF8ToUTF16(bytes, static_cast<int32_t>(input.Size()), output.data(), count);
        // The same bytes as a web response's header text, NULs included.
        core::string headerText;
        headerText.Append(bytes, input.Size());
        HeaderMap headers;
        headers.ParseHeaders(headerText);
        headers.ToText();
        break;
    }
    }
    return 0;
}
