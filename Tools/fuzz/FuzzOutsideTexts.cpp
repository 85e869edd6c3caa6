// Small texts the engine reads from outside: the first byte picks the reader
// (its value modulo the number of readers), the rest is the text.
//   0 an XML property list, and the install mode a profile stands for
//   1 the bundle's provisioning profile (the list inside its envelope)
//   2 the bundle's Info.txt
//   3 rich-text markup, as UTF-16 code units (little-endian pairs): every
//     record must lie inside the text
//   4 an engine version text, compared with itself and the running version
//   5 a shader keyword string, whose names must come back as they were set
//   6 a render queue tag
//   7 the command line as the GLES device reads its threading option
//     (arguments separated by NUL bytes)
//   8 the class library's number readers (both number cultures)
//   9 the class library's Base64 reader: what it reads, written again, reads the same
//  10 the class library's UTF-16 readers: what decodes encodes back to itself
// Files go to one folder made per process (see FuzzMakeProcessFolder).
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "Platform/corlib/TextCodec.h"
#include "Platform/kit/Bundle.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/core/Utilities/CommandLine.h"
#include "Runtime/core/Utilities/EngineVersion.h"
#include "Runtime/platform/ApplicationInfo.h"
#include "Runtime/shaders/RuntimeShader.h"
#include "Runtime/shaders/ShaderKeywords.h"
#include "Runtime/textrendering/RichText.h"
#include "Tools/fuzz/FuzzSupport.h"

namespace
{
std::string s_TextFolder;

const std::string& FuzzTextFolder()
{
    if (s_TextFolder.empty())
    {
        s_TextFolder = FuzzMakeProcessFolder("texts");
        if (s_TextFolder.empty())
            std::abort();
    }
    return s_TextFolder;
}

void FuzzWriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << bytes;
}

void FuzzPropertyList(const std::string& text)
{
    PropertyListValue value;
    if (ParsePropertyList(text, value))
    {
        const int32_t mode = InstallModeForProfile(&value);
        if (mode < kInstallModeStore || mode > kInstallModeEnterprise)
            std::abort();
    }
}

void FuzzProvisioningProfile(const std::string& text)
{
    const std::string& folder = FuzzTextFolder();
    FuzzWriteFile(folder + "/embedded.mobileprovision", text);
    kit::Bundle& bundle = kit::Bundle::Main();
    const std::string previous = bundle.Path();
    bundle.SetPath(folder);
    PropertyListValue value;
    if (ReadProvisioningProfile(value))
        (void)InstallModeForProfile(&value);
    bundle.SetPath(previous);
}

void FuzzBundleInfo(const std::string& text)
{
    const std::string& folder = FuzzTextFolder();
    FuzzWriteFile(folder + "/Info.txt", text);
    kit::Bundle bundle;
    bundle.Load(folder);
    (void)bundle.Find("CFBundleIdentifier");
}

void FuzzRichText(const uint8_t* data, size_t size)
{
    std::vector<uint16_t> text(size / 2);
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<uint16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    const int32_t length = static_cast<int32_t>(text.size());
    std::vector<TextRendering::TextFormatTag> tags;
    TextRendering::ParseRichTextTags(text.data(), length, tags);
    for (const TextRendering::TextFormatTag& tag : tags)
    {
        if (tag.start < 0 || tag.length < 0 || tag.start > length || tag.length > length - tag.start)
            std::abort();
    }
}

void FuzzEngineVersion(const std::string& text)
{
    const EngineVersion version(text.c_str());
    if (version < version)
        std::abort();
    (void)(version < CurrentEngineVersion);
    (void)(CurrentEngineVersion < version);
}

void FuzzShaderKeywords(const std::string& text)
{
    // A fresh registry per input, so that one input filling it does not
    // decide what the next one reads.
    ShaderKeywordRegistry::Cleanup();
    ShaderKeywordRegistry::InitBuiltins();
    KeywordBitSet bits;
    ParseKeywordString(text.c_str(), bits);
    std::vector<core::string> names;
    KeywordBitSetToNames(bits, names);
    core::string joined;
    JoinKeywordNames(names, joined);
    KeywordBitSet again;
    ParseKeywordString(joined.c_str(), again);
    if (!(again == bits))
        std::abort();
}

void FuzzRenderQueue(const std::string& text)
{
    int32_t value = 0;
    (void)ShaderLab::ParseRenderQueue(text.c_str(), value);
}

void FuzzThreadingOption(const std::string& text)
{
    std::vector<std::string> arguments = {"velto_player"};
    size_t start = 0;
    while (start <= text.size())
    {
        const size_t end = std::min(text.find('\0', start), text.size());
        arguments.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    std::vector<const char*> pointers;
    for (const std::string& argument : arguments)
        pointers.push_back(argument.c_str());
    ParseCommandLineFlags(static_cast<int32_t>(pointers.size()), pointers.data());
    SetGfxThreadingOption(kGfxThreadingAutomatic);
    ParseGfxThreadingOptions();
    const int32_t option = GetGfxThreadingOption();
    if (option < kGfxThreadingDirect || option > kGfxThreadingAutomatic)
        std::abort();
    // The command line keeps the pointers: leave it on ones that stay.
    static const char* const kNone[] = {"velto_player"};
    ParseCommandLineFlags(1, kNone);
}

std::u16string FuzzUnits(const uint8_t* data, size_t size)
{
    std::u16string text(size / 2, u'\0');
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    return text;
}

void FuzzNumbers(const uint8_t* data, size_t size)
{
    const std::u16string text = FuzzUnits(data, size);
    for (const corlib::CultureKind culture : {corlib::CultureKind::Invariant, corlib::CultureKind::DecimalComma})
    {
        corlib::SetCurrentCulture(culture);
        int32_t integer = 0;
        if (corlib::ParseInt32(text, integer) == corlib::ParseResult::Ok)
        {
            int32_t again = 0;
            if (corlib::ParseInt32(corlib::FormatInt32(integer), again) != corlib::ParseResult::Ok || again != integer)
                std::abort();
        }
        float real = 0.0f;
        if (corlib::ParseSingle(text, real) == corlib::ParseResult::Ok)
        {
            // The written text (7 digits) reads back in the same culture.
            float again = 0.0f;
            if (corlib::ParseSingle(corlib::FormatSingle(real), again) == corlib::ParseResult::Format)
                std::abort();
        }
        bool word = false;
        (void)corlib::ParseBooleanWord(text, word);
    }
    corlib::SetCurrentCulture(corlib::CultureKind::Invariant);
}

void FuzzBase64(const std::string& text)
{
    corlib::Bytes bytes;
    if (!corlib::Base64Decode(text, bytes))
        return;
    corlib::Bytes again;
    if (!corlib::Base64Decode(corlib::Base64Encode(bytes.data(), bytes.size()), again) || again != bytes)
        std::abort();
}

void FuzzUtf16(const uint8_t* data, size_t size)
{
    std::u16string text;
    if (corlib::Utf16LeDecode(data, size, text))
    {
        const corlib::Bytes bytes = corlib::Utf16LeBytes(text);
        if (bytes.size() != size || !std::equal(bytes.begin(), bytes.end(), data))
            std::abort();
        (void)corlib::AsciiFromUtf16(text);
    }
    (void)corlib::AsciiToUtf16(data, size);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInitializeEngine();
    if (size == 0)
        return 0;
    const uint8_t selector = data[0] % 11;
    const uint8_t* bytes = data + 1;
    const size_t count = size - 1;
    const std::string text(reinterpret_cast<const char*>(bytes), count);
    switch (selector)
    {
    case 0:
        FuzzPropertyList(text);
        break;
    case 1:
        FuzzProvisioningProfile(text);
        break;
    case 2:
        FuzzBundleInfo(text);
        break;
    case 3:
        FuzzRichText(bytes, count);
        break;
    case 4:
        FuzzEngineVersion(text);
        break;
    case 5:
        FuzzShaderKeywords(text);
        break;
    case 6:
        FuzzRenderQueue(text);
        break;
    case 7:
        FuzzThreadingOption(text);
        break;
    case 8:
        FuzzNumbers(bytes, count);
        break;
    case 9:
        FuzzBase64(text);
        break;
    default:
        FuzzUtf16(bytes, count);
        break;
    }
    return 0;
}
