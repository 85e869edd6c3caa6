#pragma once
// Convenience operations on files and directories named by plain path texts.
// Unless noted, a path is first made absolute through the file system root and
// then served by the handler that owns it. Failures are answered by the result
// (false, 0, an empty string); only the operations that say so print or log.
// Safe on any thread as far as the handlers are.
#include <cstdint>
#include <set>

#include "Runtime/core/Containers/EngineString.h"

using PathSet = std::set<core::string>;

// Name modes of ListDirectory.
enum ListDirectoryNameMode : int32_t
{
    kListRelativeToDataFolder = 0,
    kListRelativeToBase = 1,
    kListAsEnumerated = 2,
};

// The data folder is the root's current directory; shutdown passes "".
void SetDataFolder(const core::string& path);

bool PathExists(const core::string& path);
bool DirectoryExists(const core::string& path);
// False for a directory.
bool FileExists(const core::string& path);
// Not made absolute first.
bool IsAbsoluteFilePath(const core::string& path);
uint64_t GetFileSize(const core::string& path);
// An existing path answers whether it is a directory. On failure prints
// "CreateDirectory '%s' failed: %s (current dir: %s)\n".
bool CreateDirectoryLogged(const core::string& path);
bool CreateDirectoryAt(const char* path, bool withParents);
bool MakeDirectoryWithParents(const core::string& path);
// An existing path answers whether it is not a directory; else an empty file.
bool EnsureFileExists(const char* path);
bool DeletePathIfExists(const char* path, bool recursive);
// Answers whether the path is really gone.
bool DeletePathRecursive(const core::string& path);
// The file flags under mask take the bits (FileFlagBits).
bool ApplyFileAttributes(const core::string& path, uint32_t bits, uint32_t mask);
// Not made absolute. A file that another holder has locked, or that cannot be
// opened, counts as locked; a directory when any file below it does.
bool IsPathLocked(const core::string& path);
// The whole file, or false with the string cleared.
bool ReadFileToString(core::string& out, const core::string& path);
// Not made absolute.
bool ReadFileRange(const core::string& path, void* buffer, uint64_t offset, uint64_t length);
// Creates or truncates the file; true when every byte was written and the file
// closed cleanly.
bool WriteBytesToFile(const void* data, uint64_t length, const core::string& path);
// Inserts the paths of the directory's direct children, made relative to the
// data folder (mode 0) or to base (mode 1) when they lie below it, or as they
// are (mode 2). Always true.
bool ListDirectory(const core::string& path, PathSet& out, int32_t mode, const core::string& base);
core::string GetBundlePath();
// 16 random bytes from the system, laid out as a version-4 UUID.
void CreateUuid(uint8_t uuid[16]);
// Up to attempts times: base + the UUID's 32 hexadecimal digits; an existing
// candidate logs a warning and tries again, as does a creation that failed
// because another writer took the name meanwhile. Any other failed creation
// logs a warning and ends the attempts. Empty when no folder was made.
core::string CreateTemporaryCacheDirectory(const core::string& base, int attempts);
