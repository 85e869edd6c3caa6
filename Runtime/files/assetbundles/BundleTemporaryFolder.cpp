/*
 * Turns a node name into a single path component, and guards the deletion of temporary folders
 * with a check on the path text. Deletion goes through that check first, so a refused path neither
 * touches a file nor drops a use of the in-memory file system.
 */
#include "Runtime/files/assetbundles/BundleTemporaryFolder.h"

#include <cstring>

#include "Runtime/core/EngineLog.h"
#include "Runtime/files/vfs/FileSystemRoot.h"
#include "Runtime/files/vfs/FileUtilities.h"

namespace
{
constexpr const char kBundleTemporaryRoot[] = "mem:/";
}

core::string MakeSafeBundleFolderName(const core::string& nodeName)
{
    core::string safe;
    for (size_t i = 0; i < nodeName.size() && safe.size() < kBundleFolderNameMaxLength; ++i)
    {
        // "a/../b" becomes "a_.__b": each "/" turns into "_", and so does the second of the two
        // dots.
        char c = nodeName[i];
        if (c == '/' || c == '\\' || c == ':' || c == '\0')
            c = '_';
        // No two dots in a row, so no ".." can name a parent.
        if (c == '.' && !safe.empty() && safe[safe.size() - 1] == '.')
            c = '_';
        safe += c;
    }
    if (safe.empty() || safe == ".")
        return core::string("VeltoAssetBundle");
    return safe;
}

bool IsBundleTemporaryFolder(const core::string& path)
{
    const size_t rootLength = sizeof(kBundleTemporaryRoot) - 1;
    if (path.size() <= rootLength || std::strncmp(path.c_str(), kBundleTemporaryRoot, rootLength) != 0)
        return false;
    size_t start = rootLength;
    while (start <= path.size())
    {
        size_t end = path.Find("/", start);
        if (end == core::string::npos)
            end = path.size();
        const core::string component = path.substr(start, end - start);
        if (component == ".." || component == "." || component.Find("\\") != core::string::npos)
            return false;
        // An empty component is allowed only at the very end: "mem:/a/" passes, "mem:/a//b" does
        // not.
        if (component.empty() && end != path.size())
            return false;
        start = end + 1;
    }
    return true;
}

bool DeleteBundleTemporaryFolder(const core::string& path)
{
    if (!IsBundleTemporaryFolder(path))
    {
        VELTO_LOG_ERROR("Refusing to delete '%s': an asset bundle's temporary folder must lie below %s.", path.c_str(),
                        kBundleTemporaryRoot);
        return false;
    }
    // The contents go while this folder's use of the file system is still counted.
    DeletePathRecursive(path);
    FileSystemInstance()->ReleaseMemoryFileSystem();
    return true;
}
