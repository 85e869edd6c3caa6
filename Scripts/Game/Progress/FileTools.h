#pragma once
// The game's small utilities: whole-file text reading and writing, resource
// names, byte digests and comparison, deleting files in the persistent folder
// (FileTools); rendering a camera into a new texture and opening a web link
// with a fallback (CaptureTools); a date kept
// in a preference (DatedPrefs); four numeric helpers (MathTools); and copying
// like-named public fields between objects (FieldCopier).
//
// Files are written through a temporary file that is flushed to disk and then
// renamed over the target, so a crash leaves the old or the new file, never a
// torn one. Names given to the persistent-folder operations are plain file
// names: "/", "\", ".." and NUL are refused.
#include <cstdint>
#include <ctime>
#include <string>

#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/Script.h"
#include "Platform/corlib/CorlibTypes.h"
#include "Scripts/VeltoEngine/Camera.h"
#include "Scripts/VeltoEngine/Texture.h"
#include "Scripts/VeltoEngine/Vector3.h"

namespace tovanix
{
// Writes the bytes to a temporary file beside the path, flushes it to disk and
// renames it over the path. False (errno set) on any failure; the target is
// then untouched.
bool WriteFileAtomically(const std::string& path, const std::string& bytes);
// True for a non-empty plain file name (no "/", "\", "..", NUL).
bool IsPlainFileName(const std::string& name);
// The canonical persistent data folder joined with the name, when the result
// stays inside that folder; "" otherwise.
std::string PersistentFilePath(const std::string& name);
// True when the path, canonicalised, lies inside the persistent data folder.
bool IsInsidePersistentFolder(const std::string& path);

class FileTools : public System::Object
{
public:
    // The lines without their breaks; on any error one logged error line and
    // an empty array.
    static Ref<Array<System::String>> ReadLines(Ref<System::String> path);
    // Each string followed by "\n", UTF-8 without a byte-order mark. Raises
    // IOException-like errors (InvalidOperationException) to the caller.
    static void WriteLines(Ref<System::String> path, Ref<Array<System::String>> lines);
    static Ref<System::String> ReadText(Ref<System::String> path);
    static void WriteText(Ref<System::String> path, Ref<System::String> text);
    // The path without the fixed resources prefix's length at its start (when
    // the prefix occurs anywhere) and without its extension.
    static Ref<System::String> ResourceName(Ref<System::String> path);
    static Ref<Array<uint8_t>> Md5(Ref<Array<uint8_t>> bytes);
    static bool BytesEqual(Ref<Array<uint8_t>> a, Ref<Array<uint8_t>> b);
    static void DeletePersistentFile(Ref<System::String> name);

    static void DescribeClass(ambrel::ClassBuilder<FileTools>& c);
};

class CaptureTools : public System::Object
{
public:
    // Renders the camera once into a temporary render texture of the size
    // (depth-buffer bits as RenderTexture::GetTemporary takes them) and
    // returns a new texture (ARGB32, no mip maps) holding its pixels on the
    // CPU only: the caller applies or encodes it. The camera's aspect follows
    // the texture when the size is not the screen's. Afterwards the camera
    // renders to the screen again, the screen is the active target and the
    // temporary is back in the pool, also when a step raises (a null camera
    // raises NullReferenceException).
    static Ref<VeltoEngine::Texture2D> RenderToTexture(Ref<VeltoEngine::Camera> camera, int32_t width, int32_t height,
                                                       int32_t depth);
    // Opens the preferred address and, when no more than a second of level
    // time passed meanwhile (always, within one frame), the fallback too.
    static void OpenLink(Ref<System::String> fallback, Ref<System::String> preferred);
    static void DescribeClass(ambrel::ClassBuilder<CaptureTools>& c);
};

// Dates are local times in whole seconds (time_t); spans are seconds. The
// stored text is the invariant culture's general form "MM/dd/yyyy HH:mm:ss".
class DatedPrefs : public System::Object
{
public:
    static void SetPlainDate(Ref<System::String> key, std::time_t date);
    static void SetDate(Ref<System::String> key, std::time_t date);
    // Now, with one logged warning, when the stored text is not a date.
    static std::time_t GetPlainDate(Ref<System::String> key);
    static std::time_t GetDate(Ref<System::String> key);
    // Now minus the stored date; zero, with one warning, when it is not a date.
    static double PlainAge(Ref<System::String> key);
    static double Age(Ref<System::String> key);
    static double Between(std::time_t first, std::time_t second);
    static Ref<System::String> TodayText();

    static std::string DateText(std::time_t date);
    // False when the text is not a date in the stored form.
    static bool ParseDate(const std::string& text, std::time_t& out);
    static void DescribeClass(ambrel::ClassBuilder<DatedPrefs>& c);
};

class MathTools : public System::Object
{
public:
    static float SignedAngle(VeltoEngine::Vector3 from, VeltoEngine::Vector3 to);
    static float InverseLerp(float value, float a, float b);
    static float Remap(float value, float a, float b, float c, float d);
    static float InverseLerpReversed(float value, float a, float b);
    static void DescribeClass(ambrel::ClassBuilder<MathTools>& c);
};

class FieldCopier : public System::Object
{
public:
    // Each public instance field of the target takes the value of the first
    // source field with the same name and the very same type.
    static void CopyFields(Ref<System::Object> source, Ref<System::Object> target);
    static void DescribeClass(ambrel::ClassBuilder<FieldCopier>& c);
};
} // namespace tovanix
