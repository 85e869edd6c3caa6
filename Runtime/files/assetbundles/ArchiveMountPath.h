#pragma once
// Where an archive's files are mounted, derived from the name of its first
// node: bundle archives ("CAB-…", "CustomAssetBundle…") mount under that name,
// player scene archives ("BuildPlayer-…") under the name without folder or
// extension; any other archive mounts at the root. The bundle loader, the
// unload and the registry's scene lookup all use these two functions, so a
// scene's files are found where the loader put them.
#include "Runtime/core/Containers/EngineString.h"

// The directory (with a trailing "/"), or the empty string.
core::string ArchiveMountDirectory(const core::string& firstNodeName);
// "archive:/" followed by the directory.
core::string ArchiveMountPath(const core::string& firstNodeName);
