#include "Tools/fuzz/FuzzSeedSupport.h"

#include <string>

#include "Runtime/platform/AssetCatalogFileSystem.h"

namespace fuzzseeds
{
// Catalog paths as the handler itself makes them from asset names.
void AssetCatalogSeeds()
{
    AssetCatalogFileSystemHandler handler("res:", "/nonexistent");
    int index = 0;
    for (const char* name : {"x", "icons/launch.png", "/x", "res:", "empty", "icons/../x", "", "missing"})
    {
        const core::string path = handler.ToAbsolutePath(name);
        WriteSeed("asset_catalog_paths", "path" + std::to_string(index++), Text(path.c_str()));
    }
}
} // namespace fuzzseeds
