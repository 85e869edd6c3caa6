#pragma once
// The temporary folders that hold a downloaded bundle's converted archive live
// in the in-memory file system under "mem:/". Their names come from the
// archive's first node, which is outside input, so the name is cleaned first;
// and deleting a bundle's folder is refused anywhere outside "mem:/".
#include "Runtime/core/Containers/EngineString.h"

constexpr size_t kBundleFolderNameMaxLength = 64;

// The node name with every "/" and "\" replaced by "_", ".." sequences broken
// up, cut to kBundleFolderNameMaxLength; "VeltoAssetBundle" when nothing is left.
core::string MakeSafeBundleFolderName(const core::string& nodeName);

// True for a folder strictly below "mem:/" whose components hold no "..".
bool IsBundleTemporaryFolder(const core::string& path);

// Deletes the folder with its contents and drops one use of the in-memory file
// system. Any other path is refused with a logged error and left alone.
bool DeleteBundleTemporaryFolder(const core::string& path);
