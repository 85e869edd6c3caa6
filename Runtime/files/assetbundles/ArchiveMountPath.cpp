#include "Runtime/files/assetbundles/ArchiveMountPath.h"

#include <cstring>

#include "Runtime/core/Strings/PathUtilities.h"

namespace
{
bool ArchiveMountStartsWith(const core::string& text, const char* prefix)
{
    const size_t length = std::strlen(prefix);
    return text.size() >= length && std::memcmp(text.data(), prefix, length) == 0;
}
} // namespace

core::string ArchiveMountDirectory(const core::string& firstNodeName)
{
    if (ArchiveMountStartsWith(firstNodeName, "CustomAssetBundle") || ArchiveMountStartsWith(firstNodeName, "CAB"))
        return firstNodeName + "/";
    if (ArchiveMountStartsWith(firstNodeName, "BuildPlayer"))
        return StripPathExtension(GetLastPathComponent(firstNodeName)) + "/";
    return core::string();
}

core::string ArchiveMountPath(const core::string& firstNodeName)
{
    return core::string("archive:/") + ArchiveMountDirectory(firstNodeName);
}
