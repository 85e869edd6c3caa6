#pragma once
// The application folders of this platform: the bundle (the folder that holds
// the executable unless overridden) and the library, caches and documents
// folders under the XDG base folders. Each answer is asked once and kept for
// the life of the process; ResetPlatformFoldersForTests forgets them.
//
// Environment overrides (read on the first query after a reset):
//   VELTO_BUNDLE_PATH, VELTO_LIBRARY_PATH, VELTO_CACHES_PATH, VELTO_DOCUMENTS_PATH.
// Otherwise library = $XDG_DATA_HOME/velto3d (default ~/.local/share/velto3d),
// caches = $XDG_CACHE_HOME/velto3d (default ~/.cache/velto3d), documents =
// library + "/Documents".
#include "Runtime/core/Containers/EngineString.h"

core::string GetPlatformBundlePath();
core::string GetPlatformLibraryPath();
core::string GetPlatformCachesPath();
core::string GetPlatformDocumentsPath();
void ResetPlatformFoldersForTests();
