/*
 * Wraps the file system root, FileEntry and FileAccessor in one-call helpers that take a path
 * string. The usual route is AbsolutePath, then an entry built on the result, then one or two
 * questions or actions on that entry. The creation helpers ask what already exists before they
 * make anything, and MakeDirectoryWithParents calls itself up the path until it meets an existing
 * folder. Nothing is cached between calls; the state they share is the global root and its current
 * directory, which SetDataFolder replaces.
 */
#include "Runtime/files/vfs/FileUtilities.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include "Runtime/core/EngineLog.h"
#include "Runtime/core/Strings/PathUtilities.h"
#include "Runtime/core/Strings/StringUtilities.h"
#include "Runtime/files/vfs/FileAccessor.h"
#include "Runtime/files/vfs/FileSystemHandler.h"
#include "Runtime/files/vfs/FileSystemRoot.h"

namespace
{
// Before the root is created or after it is destroyed the path comes back unchanged, so callers
// need no test of their own.
core::string AbsolutePath(const core::string& path)
{
    FileSystemRoot* root = FileSystemInstance();
    return root != nullptr ? root->ToAbsolutePath(path.c_str()) : path;
}

// The path without the folder and the "/" characters after it, when the path
// lies inside the folder; otherwise unchanged.
core::string RelativeTo(const core::string& path, const core::string& folder)
{
    // An empty folder would match every path as a prefix, so it is ruled out first. The size test
    // keeps memcmp from reading past the end of a shorter path.
    if (folder.empty() || path.size() < folder.size() || std::memcmp(path.c_str(), folder.c_str(), folder.size()) != 0)
        return path;
    // "/data2/x" does not lie inside "/data".
    const char* rest = path.c_str() + folder.size();
    // For "/data/a/b" and "/data" the rest is "/a/b", which becomes "a/b". A folder that already
    // ends in "/" leaves no slash at the start of the rest, so its own last character proves the
    // boundary. A path equal to the folder gives an empty string.
    if (*rest != '\0' && *rest != '/' && folder[folder.size() - 1] != '/')
        return path;
    while (*rest == '/')
        ++rest;
    return core::string(rest);
}

bool FillRandom(uint8_t* bytes, size_t count)
{
    size_t done = 0;
    // getrandom may deliver fewer bytes than asked for, so the loop continues behind those already
    // filled. A signal that interrupts the call is no failure and leads to another try.
    while (done < count)
    {
        const ssize_t got = ::getrandom(bytes + done, count - done, 0);
        if (got < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<size_t>(got);
    }
    return true;
}
} // namespace

void SetDataFolder(const core::string& path)
{
    FileSystemRoot::SetCurrentDirectory(path.c_str());
}

bool PathExists(const core::string& path)
{
    // An empty path is answered here without asking a handler.
    if (path.empty())
        return false;
    FileEntry entry(AbsolutePath(path).c_str());
    return entry.Exists();
}

bool DirectoryExists(const core::string& path)
{
    FileEntry entry(AbsolutePath(path).c_str());
    return entry.DirectoryExists();
}

bool FileExists(const core::string& path)
{
    FileEntry entry(AbsolutePath(path).c_str());
    return !entry.IsDirectory() && entry.Exists();
}

bool IsAbsoluteFilePath(const core::string& path)
{
    FileSystemRoot* root = FileSystemInstance();
    return root != nullptr && root->IsAbsolutePath(path.c_str());
}

uint64_t GetFileSize(const core::string& path)
{
    FileEntry entry(AbsolutePath(path).c_str());
    return entry.Size();
}

// Creates one level only; the parent must already exist. The absolute form is kept in a local
// because the failure message prints it too.
bool CreateDirectoryLogged(const core::string& path)
{
    const core::string absolute = AbsolutePath(path);
    FileEntry entry(absolute.c_str());
    if (entry.Exists())
        return entry.IsDirectory();
    if (entry.CreateDirectory())
        return true;
    FileSystemRoot* root = FileSystemInstance();
    const core::string errorText = root != nullptr ? root->GetLastErrorText() : core::string();
    ConsolePrintf("CreateDirectory '%s' failed: %s (current dir: %s)\n", absolute.c_str(), errorText.c_str(),
                  FileSystemRoot::GetCurrentDirectory().c_str());
    return false;
}

bool CreateDirectoryAt(const char* path, bool withParents)
{
    const core::string text(path);
    FileEntry entry(AbsolutePath(text).c_str());
    if (entry.Exists())
        return entry.IsDirectory();
    // The text goes on as given, not in its absolute form, because MakeDirectoryWithParents
    // resolves each level itself.
    return withParents ? MakeDirectoryWithParents(text) : entry.CreateDirectory();
}

// Works from the deepest missing folder downwards. For "a/b/c" with only "a" present, the inner
// call for "a/b" finds its parent and creates it, then this level creates "a/b/c". Folders made
// before a later level fails are left in place.
bool MakeDirectoryWithParents(const core::string& path)
{
    if (path.empty())
        return CreateDirectoryLogged(path);
    if (DirectoryExists(path))
        return true;
    const core::string parent = DeleteLastPathComponent(path, "/");
    if (!DirectoryExists(parent))
    {
        if (parent.empty())
            return true; // a single relative component: nothing to create under
        // The parent must really be a directory before the path is made in it;
        // retrying blindly would recurse for ever when it cannot be.
        if (!MakeDirectoryWithParents(parent) || !DirectoryExists(parent))
            return false;
    }
    if (PathExists(path))
        return false; // exists as a file
    return CreateDirectoryLogged(path);
}

bool EnsureFileExists(const char* path)
{
    FileEntry entry(AbsolutePath(core::string(path)).c_str());
    if (entry.Exists())
        return !entry.IsDirectory();
    return entry.CreateFile();
}

// False means either that there was nothing to delete or that the deletion failed.
bool DeletePathIfExists(const char* path, bool recursive)
{
    FileEntry entry(AbsolutePath(core::string(path)).c_str());
    if (!entry.Exists())
        return false;
    return entry.Delete(recursive);
}

bool DeletePathRecursive(const core::string& path)
{
    FileSystemRoot* root = FileSystemInstance();
    return root != nullptr && root->DeletePath(AbsolutePath(path).c_str(), true);
}

bool ApplyFileAttributes(const core::string& path, uint32_t bits, uint32_t mask)
{
    FileEntry entry(AbsolutePath(path).c_str());
    // SetFileFlags takes the mask first, the reverse of this function's parameter order. Both are
    // uint32_t, so the compiler would not notice a swap.
    return entry.SetFileFlags(mask, bits);
}

bool IsPathLocked(const core::string& path)
{
    FileEntry entry(path.c_str());
    return entry.IsLocked();
}

bool ReadFileToString(core::string& out, const core::string& path)
{
    FileEntry entry(AbsolutePath(path).c_str());
    const uint64_t size = entry.Size();
    FileAccessor accessor;
    bool ok = false;
    // A size of all one bits is treated as a failed query, which must not reach Resize as a
    // length.
    if (accessor.Open(entry, kFileModeRead, 0) && size != static_cast<uint64_t>(-1))
    {
        // The size compared afterwards catches a Resize that did not give the full length. A read
        // that delivers fewer bytes than the size measured before the open counts as failure, so
        // the caller gets no partial text.
        out.Resize(size, false);
        uint64_t read = 0;
        // An empty file is read whole without asking for bytes.
        ok = out.size() == size && (size == 0 || (accessor.Read(size, out.MutableData(), &read) && read == size));
        accessor.Close();
    }
    if (!ok)
        out.clear();
    return ok;
}

bool ReadFileRange(const core::string& path, void* buffer, uint64_t offset, uint64_t length)
{
    FileAccessor accessor;
    if (!accessor.OpenPath(path.c_str(), kFileModeRead, 0))
        return false;
    uint64_t read = 0;
    const bool ok = accessor.ReadAt(offset, length, buffer, &read);
    accessor.Close();
    return ok;
}

bool WriteBytesToFile(const void* data, uint64_t length, const core::string& path)
{
    FileAccessor accessor;
    if (!accessor.OpenPath(AbsolutePath(path).c_str(), kFileModeWrite, 0))
        return false;
    uint64_t written = 0;
    // A short write counts as failure. In the return below, Close stands before ok so that it runs
    // even after a failed write; the other order would skip it.
    const bool ok = accessor.Write(length, data, &written) && written == length;
    // Bytes still buffered reach the file only at the close.
    return accessor.Close() && ok;
}

// New names are added to what the set already holds. A path enumerated twice, as can happen when
// several handlers list the same folder, ends up in the set once. Without a root nothing is
// inserted.
bool ListDirectory(const core::string& path, PathSet& out, int32_t mode, const core::string& base)
{
    dynamic_array<FileEntryInfo> entries(kMemDynamicArray);
    FileSystemRoot* root = FileSystemInstance();
    if (root != nullptr)
        root->EnumeratePath(AbsolutePath(path).c_str(), entries, false, 0);
    const core::string dataFolder = FileSystemRoot::GetCurrentDirectory();
    for (const FileEntryInfo& info : entries)
    {
        const core::string listed(info.m_Path);
        if (mode == kListRelativeToDataFolder)
            out.insert(RelativeTo(listed, dataFolder));
        else if (mode == kListRelativeToBase)
            out.insert(RelativeTo(listed, base));
        else
            out.insert(listed);
    }
    return true;
}

core::string GetBundlePath()
{
    FileSystemRoot* root = FileSystemInstance();
    return root != nullptr ? root->GetApplicationContentsPath() : core::string();
}

void CreateUuid(uint8_t uuid[16])
{
    // FillRandom may have written part of the array before it failed, so the fallback starts again
    // from zeros.
    if (!FillRandom(uuid, 16))
    {
        // getrandom is missing only on very old kernels; the device file gives
        // the same bytes.
        std::memset(uuid, 0, 16);
        const int descriptor = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
        if (descriptor >= 0)
        {
            ssize_t got = ::read(descriptor, uuid, 16);
            (void)got;
            ::close(descriptor);
        }
    }
    // Six of the 128 bits are fixed here and the rest keep their random value. For example, 0xAB
    // in byte 6 becomes 0x4B, and 0xFF in byte 8 becomes 0xBF.
    uuid[6] = static_cast<uint8_t>((uuid[6] & 0x0F) | 0x40); // version 4
    uuid[8] = static_cast<uint8_t>((uuid[8] & 0x3F) | 0x80); // RFC 4122 variant
}

// The digits are joined to base without a separator, so base must end in "/" if the folder is to
// lie inside it. The result keeps the form of base and is not made absolute. With zero or negative
// attempts the loop does not run and the result is empty.
core::string CreateTemporaryCacheDirectory(const core::string& base, int attempts)
{
    for (int attempt = 0; attempt < attempts; ++attempt)
    {
        uint8_t uuid[16];
        CreateUuid(uuid);
        core::string candidate(base);
        candidate += UuidToHex(uuid);
        FileEntry entry(AbsolutePath(candidate).c_str());
        if (entry.Exists())
        {
            VELTO_LOG_WARNING("Temporary cache directory '%s' exists", candidate.c_str());
            continue;
        }
        if (entry.CreateDirectory())
            return candidate;
        VELTO_LOG_WARNING("Failed to create temporary cache directory '%s'", candidate.c_str());
        // Only a name taken meanwhile is worth another try; a full disk, a
        // missing or read-only base fails the same way for every name.
        if (!entry.Exists())
            break;
    }
    return core::string(kMemString);
}
