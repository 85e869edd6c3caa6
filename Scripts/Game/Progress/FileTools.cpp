/*
 * Holds static helpers that keep no state of their own, for files, dates, camera pictures, numbers
 * and copying fields. File text takes one route each way: reads fetch the whole file and decode it
 * by its byte-order mark, writes encode UTF-8 and end in WriteFileAtomically. Names for the
 * persistent folder go through PersistentFilePath, which answers with an empty string to refuse.
 * Dates pass through SaveManager as text that DateText writes and ParseDate reads, so the two must
 * change together. Read and write failures are raised to the caller, except in ReadLines, which
 * logs them.
 */
#include "Scripts/Game/Progress/FileTools.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "Platform/ambrel/ManagedException.h"
#include "Platform/corlib/Exceptions.h"
#include "Platform/corlib/TextCodec.h"
#include "Platform/corlib/XmlRecords.h"
#include "Runtime/core/Utilities/AtomicFileWrite.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/Game/Progress/SaveManager.h"
#include "Scripts/VeltoEngine/Application.h"
#include "Scripts/VeltoEngine/Debug.h"
#include "Scripts/VeltoEngine/Time.h"

namespace tovanix
{
namespace
{
// Resource paths in the game's data start with this folder.
constexpr const char* kFileToolsResourcePrefix = "Assets/Resources/";

// Raise must not return: the statement after it tells the compiler that this point is never
// reached, as the noreturn mark promises.
[[noreturn]] void FileToolsFail(const std::string& message)
{
    Raise<System::InvalidOperationException>(message.c_str());
    __builtin_unreachable();
}

// Binary mode keeps line breaks and byte-order marks as they are on disk, which FileToolsDecode
// relies on. An empty file sets the fail bit on contents but not the bad bit on file, so it gives
// an empty string and no exception.
std::string FileToolsReadBytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        FileToolsFail("Could not open file \"" + path + "\": " + std::strerror(errno));
    std::stringstream contents;
    contents << file.rdbuf();
    if (file.bad())
        FileToolsFail("Could not read file \"" + path + "\"");
    return contents.str();
}

// The file's bytes as text: UTF-8 unless a byte-order mark names UTF-16.
Ref<System::String> FileToolsDecode(const std::string& bytes)
{
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    if (bytes.size() >= 2 && data[0] == 0xFF && data[1] == 0xFE)
    {
        std::u16string text;
        // Skips the two mark bytes and rounds the rest down to whole pairs: a file of 7 bytes
        // leaves 5, of which 4 are decoded as two UTF-16 units.
        corlib::Utf16LeDecode(data + 2, (bytes.size() - 2) & ~size_t(1), text);
        return Ref<System::String>(System::String::NewUtf16(text.data(), static_cast<int32_t>(text.size())));
    }
    if (bytes.size() >= 2 && data[0] == 0xFE && data[1] == 0xFF)
    {
        std::u16string text;
        // Big-endian puts the high byte first, so 0x00 0x41 becomes 0x0041, the letter A. The loop
        // bound drops an odd last byte.
        for (size_t i = 2; i + 1 < bytes.size(); i += 2)
            text += static_cast<char16_t>(data[i] << 8 | data[i + 1]);
        return Ref<System::String>(System::String::NewUtf16(text.data(), static_cast<int32_t>(text.size())));
    }
    // The UTF-8 mark is cut off, or it would show up as an invisible first character and spoil
    // comparisons with the text.
    if (bytes.size() >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF)
        return Text(bytes.substr(3));
    return Text(bytes);
}

// Resolves links and relative parts, so that paths can be compared as text. weakly_canonical also
// accepts a folder that does not exist yet; an error gives an empty string, which the callers
// treat as a refusal.
std::string FileToolsCanonicalFolder()
{
    std::error_code error;
    const std::filesystem::path folder =
        std::filesystem::weakly_canonical(Utf8(VeltoEngine::Application::get_persistentDataPath()), error);
    return error ? std::string() : folder.string();
}

void FileToolsWrite(Ref<System::String> path, const std::string& bytes)
{
    const std::string target = Utf8(path);
    // An empty path gets an exception type of its own, before the disk is touched; a failed write
    // raises InvalidOperationException with the errno text.
    if (target.empty())
        Raise<System::ArgumentException>("Empty path name is not legal.");
    if (!WriteFileAtomically(target, bytes))
        FileToolsFail("Could not write file \"" + target + "\": " + std::strerror(errno));
}
} // namespace

bool WriteFileAtomically(const std::string& path, const std::string& bytes)
{
    // The leading colons pick the global function of the same name; without them the lookup would
    // stop at this two-argument one and the call would not compile.
    return ::WriteFileAtomically(path.c_str(), bytes.data(), bytes.size(), 0600);
}

// The two dots are refused anywhere, so "a..b" fails too. NUL is refused because C file calls end
// the name there: "a", NUL, "b" would reach the file "a".
bool IsPlainFileName(const std::string& name)
{
    return !name.empty() && name.find('/') == std::string::npos && name.find('\\') == std::string::npos &&
           name.find("..") == std::string::npos && name.find('\0') == std::string::npos;
}

// The name test alone cannot see links: a plain name may be a link in the folder that leads
// elsewhere, and the check on the resolved path catches that. Callers must test for the empty
// result before using the path.
std::string PersistentFilePath(const std::string& name)
{
    if (!IsPlainFileName(name))
        return {};
    const std::string folder = FileToolsCanonicalFolder();
    if (folder.empty())
        return {};
    const std::string path = folder + "/" + name;
    return IsInsidePersistentFolder(path) ? path : std::string();
}

bool IsInsidePersistentFolder(const std::string& path)
{
    if (path.find('\0') != std::string::npos)
        return false;
    const std::string folder = FileToolsCanonicalFolder();
    std::error_code error;
    // Parts that do not exist yet are allowed, so a file can be checked before it is first
    // written.
    const std::filesystem::path canonical = std::filesystem::weakly_canonical(path, error);
    if (folder.empty() || error)
        return false;
    const std::string text = canonical.string();
    // The slash test keeps out neighbours that share the prefix: for the folder "/data/app",
    // "/data/app/x" passes but "/data/app2/x" fails at the "2". The length test keeps out the
    // folder itself.
    return text.size() > folder.size() + 1 && text.compare(0, folder.size(), folder) == 0 && text[folder.size()] == '/';
}

Ref<Array<System::String>> FileTools::ReadLines(Ref<System::String> path)
{
    try
    {
        Ref<System::String> text = FileToolsDecode(FileToolsReadBytes(Utf8(path)));
        std::vector<std::u16string> lines;
        const std::u16string_view chars(text->Chars(), static_cast<size_t>(text->Length()));
        std::u16string line;
        for (size_t i = 0; i < chars.size(); ++i)
        {
            // A "\r\n" pair, a lone "\r" and a lone "\n" each end one line, so "a\r\n\nb" gives
            // "a", an empty line and "b".
            if (chars[i] == u'\n' || chars[i] == u'\r')
            {
                if (chars[i] == u'\r' && i + 1 < chars.size() && chars[i + 1] == u'\n')
                    ++i;
                lines.push_back(line);
                line.clear();
            }
            else
                line += chars[i];
        }
        // Adds a last line that has no break. A text that ends with a break gets no extra empty
        // line: "a\n" is one line, which matches what WriteLines produces.
        if (!line.empty())
            lines.push_back(line);
        Ref<Array<System::String>> result(Array<System::String>::New(static_cast<int32_t>(lines.size())));
        for (size_t i = 0; i < lines.size(); ++i)
            (*result)[static_cast<int32_t>(i)] =
                System::String::NewUtf16(lines[i].data(), static_cast<int32_t>(lines[i].size()));
        return result;
    }
    catch (const ambrel::ManagedExceptionThrow& thrown)
    {
        VeltoEngine::Debug::LogAsError(
            Text("FileTools: could not read lines of " + Utf8(path) + ": " + Utf8(thrown.Exception()->get_Message())));
        return Ref<Array<System::String>>(Array<System::String>::New(0));
    }
}

// A null array writes an empty file in place of the old one. A string that holds a break itself
// comes back from ReadLines as several lines.
void FileTools::WriteLines(Ref<System::String> path, Ref<Array<System::String>> lines)
{
    std::string bytes;
    if (lines.GetObject() != nullptr)
        for (const Ref<System::String>& line : *lines)
            bytes += Utf8(line) + "\n";
    FileToolsWrite(path, bytes);
}

// Unlike ReadLines, lets the exception for a missing or unreadable file through, so an empty
// result means that the file held no text.
Ref<System::String> FileTools::ReadText(Ref<System::String> path)
{
    return FileToolsDecode(FileToolsReadBytes(Utf8(path)));
}

void FileTools::WriteText(Ref<System::String> path, Ref<System::String> text)
{
    FileToolsWrite(path, Utf8(text));
}

Ref<System::String> FileTools::ResourceName(Ref<System::String> path)
{
    // A null or empty path is logged and handed back as it came, so the result can be null.
    if (path.GetObject() == nullptr || path->Length() == 0)
    {
        VeltoEngine::Debug::LogAsError(Text("FileTools: no resource path given"));
        return path;
    }
    std::u16string text(path->Chars(), static_cast<size_t>(path->Length()));
    const std::u16string prefix(kFileToolsResourcePrefix,
                                kFileToolsResourcePrefix + std::strlen(kFileToolsResourcePrefix));
    if (text.find(prefix) != std::u16string::npos)
        text.erase(0, prefix.size());
    const size_t dot = text.rfind(u'.');
    if (dot != std::u16string::npos)
        text.erase(dot);
    return Ref<System::String>(System::String::NewUtf16(text.data(), static_cast<int32_t>(text.size())));
}

Ref<Array<uint8_t>> FileTools::Md5(Ref<Array<uint8_t>> bytes)
{
    // Null raises, while an empty array is valid input and gives the digest of zero bytes. The
    // result has 16 bytes whatever the input length.
    if (bytes.GetObject() == nullptr)
        Raise<System::ArgumentNullException>("buffer");
    const auto digest = corlib::Md5(bytes->begin(), static_cast<size_t>(bytes->Count()));
    Ref<Array<uint8_t>> result(Array<uint8_t>::New(16));
    std::copy(digest.begin(), digest.end(), result->begin());
    return result;
}

bool FileTools::BytesEqual(Ref<Array<uint8_t>> a, Ref<Array<uint8_t>> b)
{
    // Two nulls count as different, two empty arrays as equal. Comparing the counts first keeps
    // std::equal from running past the end of b.
    if (a.GetObject() == nullptr || b.GetObject() == nullptr || a->Count() != b->Count())
        return false;
    return std::equal(a->begin(), a->end(), b->begin());
}

void FileTools::DeletePersistentFile(Ref<System::String> name)
{
    const std::string plain = Utf8(name);
    if (plain.empty())
        return;
    // An empty name was ignored silently above; any other name that cannot be resolved inside the
    // folder is logged and nothing is deleted.
    const std::string path = PersistentFilePath(plain);
    if (path.empty())
    {
        VeltoEngine::Debug::LogAsError(Text("FileTools: refused to delete a file outside the persistent folder"));
        return;
    }
    std::error_code error;
    // Folders and missing files are skipped. The error code form does not throw, and a failed
    // removal is not reported.
    if (std::filesystem::is_regular_file(path, error))
        std::filesystem::remove(path, error);
}

void FileTools::DescribeClass(ambrel::ClassBuilder<FileTools>& c)
{
    c.VELTO_METHOD(FileTools, ReadLines)
        .VELTO_METHOD(FileTools, WriteLines)
        .VELTO_METHOD(FileTools, ReadText)
        .VELTO_METHOD(FileTools, WriteText)
        .VELTO_METHOD(FileTools, ResourceName)
        .VELTO_METHOD(FileTools, Md5)
        .VELTO_METHOD(FileTools, BytesEqual)
        .VELTO_METHOD(FileTools, DeletePersistentFile);
}

Ref<VeltoEngine::Texture2D> CaptureTools::RenderToTexture(Ref<VeltoEngine::Camera> camera, int32_t width,
                                                          int32_t height, int32_t depth)
{
    using VeltoEngine::RenderTexture;
    Ref<RenderTexture> target = RenderTexture::GetTemporary(width, height, depth);
    RenderTexture::set_active(target);
    // Whatever raises below (a null camera, a camera destroyed by its own
    // render callbacks, a texture that cannot be made), the camera must not
    // keep drawing into the temporary, the screen must be the target again
    // and the temporary must go back to the pool: the caller sees only the
    // exception.
    const auto restore = [&]
    {
        // Calling a null or destroyed camera here would raise again, hide the first exception and
        // leave the temporary unreleased.
        if (VeltoEngine::Object::Exists(camera))
            camera->set_targetTexture(nullptr);
        RenderTexture::set_active(nullptr);
        RenderTexture::ReleaseTemporary(target);
    };
    Ref<VeltoEngine::Texture2D> texture;
    try
    {
        camera->set_targetTexture(target);
        // Comes after the target is set, so that the new aspect is worked out from the texture and
        // not from the screen.
        if (width != VeltoEngine::Screen::get_width() || height != VeltoEngine::Screen::get_height())
            camera->ResetAspect();
        camera->Render();
        texture = New<VeltoEngine::Texture2D>(target->get_width(), target->get_height(),
                                              static_cast<int32_t>(VeltoEngine::kTextureFormatARGB32), false);
        // ReadPixels copies from the active render target, so this has to happen before restore
        // makes the screen active again.
        texture->ReadPixels(VeltoEngine::Rect(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height)), 0, 0);
    }
    catch (const ambrel::ManagedExceptionThrow&)
    {
        restore();
        throw;
    }
    restore();
    return texture;
}

void CaptureTools::OpenLink(Ref<System::String> fallback, Ref<System::String> preferred)
{
    const float before = VeltoEngine::Time::get_timeSinceLevelLoad();
    VeltoEngine::Application::OpenURL(preferred);
    const float after = VeltoEngine::Time::get_timeSinceLevelLoad();
    if (after - before <= 1.0f)
        VeltoEngine::Application::OpenURL(fallback);
}

void CaptureTools::DescribeClass(ambrel::ClassBuilder<CaptureTools>& c)
{
    c.VELTO_METHOD(CaptureTools, RenderToTexture).VELTO_METHOD(CaptureTools, OpenLink);
}

// Month comes first and the fields are padded with zeros: 5 March 2024, seven minutes past two in
// the afternoon, is "03/05/2024 14:07:00". The text names no time zone, so it is read back in
// whatever zone the device then uses.
std::string DatedPrefs::DateText(std::time_t date)
{
    std::tm local{};
    localtime_r(&date, &local);
    char buffer[32];
    std::strftime(buffer, sizeof(buffer), "%m/%d/%Y %H:%M:%S", &local);
    return buffer;
}

// Writes out only on success, so the caller's value survives a refused text.
bool DatedPrefs::ParseDate(const std::string& text, std::time_t& out)
{
    std::tm local{};
    int month, day, year, hour, minute, second;
    char tail;
    // The last conversion is a trap for trailing text: a clean date fills exactly six fields, one
    // with anything after the seconds fills seven, and a shortened one fewer than six.
    if (std::sscanf(text.c_str(), "%2d/%2d/%4d %2d:%2d:%2d%c", &month, &day, &year, &hour, &minute, &second, &tail) !=
        6)
        return false;
    // The negative checks are needed because "%2d" accepts a sign, as in "-1". A leap second
    // written as 60 is refused.
    if (month < 1 || month > 12 || day < 1 || day > 31 || year < 1 || hour > 23 || minute > 59 || second > 59 ||
        hour < 0 || minute < 0 || second < 0)
        return false;
    // The tm struct counts years from 1900 and months from 0, so March 2024 is stored as 124 and
    // 2.
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    // Minus one lets mktime find out whether daylight saving applies on that date; a fixed 0 would
    // move summer times by the saving offset.
    local.tm_isdst = -1;
    // Minus one is mktime's error value but also a real time, one second before 1970 in UTC, so
    // that single second is refused as well.
    const std::time_t result = std::mktime(&local);
    // mktime normalises 31 February into March: such a text is not a date.
    if (result == static_cast<std::time_t>(-1) || local.tm_mday != day || local.tm_mon != month - 1)
        return false;
    out = result;
    return true;
}

namespace
{
// Falls back to the current time, which looks like any real date; the parsed flag is how PlainAge
// and Age tell the two apart.
std::time_t DatedPrefsRead(Ref<System::String> text, bool& parsed)
{
    std::time_t date = 0;
    parsed = DatedPrefs::ParseDate(Utf8(text), date);
    if (!parsed)
    {
        VeltoEngine::Debug::LogAsWarning(
            Text("DatedPrefs: the stored date could not be read: String was not recognized as a valid DateTime."));
        return std::time(nullptr);
    }
    return date;
}
} // namespace

void DatedPrefs::SetPlainDate(Ref<System::String> key, std::time_t date)
{
    SaveManager::SetPlainString(key, Text(DateText(date)));
}

void DatedPrefs::SetDate(Ref<System::String> key, std::time_t date)
{
    SaveManager::SetString(key, Text(DateText(date)));
}

std::time_t DatedPrefs::GetPlainDate(Ref<System::String> key)
{
    bool parsed;
    // The default handed to SaveManager is the current time as text, so when that comes back it
    // parses normally and gives now without a warning.
    return DatedPrefsRead(SaveManager::GetPlainString(key, Text(DateText(std::time(nullptr)))), parsed);
}

std::time_t DatedPrefs::GetDate(Ref<System::String> key)
{
    bool parsed;
    return DatedPrefsRead(SaveManager::GetString(key, Text(DateText(std::time(nullptr)))), parsed);
}

double DatedPrefs::PlainAge(Ref<System::String> key)
{
    bool parsed;
    const std::time_t date =
        DatedPrefsRead(SaveManager::GetPlainString(key, Text(DateText(std::time(nullptr)))), parsed);
    // A date stored 90 seconds ago gives 90; one that lies ahead of the clock, as after the clock
    // was set back, gives a negative age.
    return parsed ? std::difftime(std::time(nullptr), date) : 0.0;
}

double DatedPrefs::Age(Ref<System::String> key)
{
    bool parsed;
    const std::time_t date = DatedPrefsRead(SaveManager::GetString(key, Text(DateText(std::time(nullptr)))), parsed);
    return parsed ? std::difftime(std::time(nullptr), date) : 0.0;
}

// Positive when second is the later one, negative when the order is reversed.
double DatedPrefs::Between(std::time_t first, std::time_t second)
{
    return std::difftime(second, first);
}

// Puts the year first and uses dashes, unlike DateText, so ParseDate refuses this text; it does
// not suit a preference that GetDate will read.
Ref<System::String> DatedPrefs::TodayText()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buffer[32];
    std::strftime(buffer, sizeof(buffer), "%Y-%m-%d %H:%M:%S", &local);
    return Text(buffer);
}

void DatedPrefs::DescribeClass(ambrel::ClassBuilder<DatedPrefs>& c)
{
    c.VELTO_METHOD(DatedPrefs, TodayText);
}

float MathTools::SignedAngle(VeltoEngine::Vector3 from, VeltoEngine::Vector3 to)
{
    const float angle = VeltoEngine::Vector3::AngleDegrees(from, to);
    // The y part of the cross product gives the turning direction: from (0,0,1) to (1,0,0) it is 1
    // and the result is 90, the other way round it is -90. Parallel or opposite vectors give 0
    // there and keep the plain angle.
    return VeltoEngine::Vector3::CrossProduct(from, to).y < 0.0f ? -angle : angle;
}

// Not clamped: between 10 and 20, the value 15 gives 0.5 and 25 gives 1.5. The ends a and b must
// differ, here and in the two helpers below, since their difference is the divisor.
float MathTools::InverseLerp(float value, float a, float b)
{
    return (value - a) / (b - a);
}

float MathTools::Remap(float value, float a, float b, float c, float d)
{
    // 15 in the range 10 to 20, mapped to 100 to 200, gives 5 * 100 / 10 + 100 = 150. Values
    // outside the first range land outside the second.
    return (value - a) * (d - c) / (b - a) + c;
}

float MathTools::InverseLerpReversed(float value, float a, float b)
{
    // Counts down from 1 at a to 0 at b: 12 between 10 and 20 gives 0.8.
    return 1.0f - (value - a) / (b - a);
}

void MathTools::DescribeClass(ambrel::ClassBuilder<MathTools>& c)
{
    c.VELTO_METHOD(MathTools, SignedAngle)
        .VELTO_METHOD(MathTools, InverseLerp)
        .VELTO_METHOD(MathTools, Remap)
        .VELTO_METHOD(MathTools, InverseLerpReversed);
}

namespace
{
// Nothing is converted, so an int field never fills a float field of the same name. A missing type
// matches nothing.
bool FieldCopierSameType(const ambrel::Type* a, const ambrel::Type* b)
{
    return a != nullptr && b != nullptr && a->code == b->code && a->klass == b->klass && a->byRef == b->byRef;
}
} // namespace

void FieldCopier::CopyFields(Ref<System::Object> source, Ref<System::Object> target)
{
    if (source.GetObject() == nullptr)
    {
        VeltoEngine::Debug::LogAsMessage(Text("FieldCopier: no source object"));
        return;
    }
    if (target.GetObject() == nullptr)
    {
        VeltoEngine::Debug::LogAsMessage(Text("FieldCopier: no target object"));
        return;
    }
    // Looked up once, as the inner loop goes through the same list again for each target field.
    const auto sourceFields = corlib::PublicInstanceFields(source->GetClass());
    char* from = reinterpret_cast<char*>(source.Get());
    char* to = reinterpret_cast<char*>(target.Get());
    for (const ambrel::Field* targetField : corlib::PublicInstanceFields(target->GetClass()))
    {
        for (const ambrel::Field* sourceField : sourceFields)
        {
            // The size must agree too, because the target's size sets how many bytes are copied. A
            // target field without a match keeps its value.
            if (sourceField->m_Name != targetField->m_Name ||
                !FieldCopierSameType(sourceField->m_Type, targetField->m_Type) ||
                sourceField->m_Size != targetField->m_Size)
                continue;
            // Each side uses its own offset, as the two classes may lay out the same field
            // differently. memmove also allows source and target to be the same object, where the
            // ranges overlap.
            std::memmove(to + targetField->m_Offset, from + sourceField->m_Offset, targetField->m_Size);
            break;
        }
    }
}

void FieldCopier::DescribeClass(ambrel::ClassBuilder<FieldCopier>& c)
{
    c.VELTO_METHOD(FieldCopier, CopyFields);
}
} // namespace tovanix
