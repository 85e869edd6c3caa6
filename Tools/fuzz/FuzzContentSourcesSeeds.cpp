#include "Tools/fuzz/FuzzSeedSupport.h"

#include <string>

#include "Tools/ContentBuilder/FieldData.h"
#include "Tools/fuzz/FuzzContentSources.h"

namespace fuzzseeds
{
// The content sources: the record's default fields as JSON (what the
// builder's dump gives, which its writer takes back), a few edits of them,
// and the stored default data for the dump.
void ContentSourceSeeds()
{
    TypeTree tree;
    dynamic_array<uint8_t> defaults(kMemTempAlloc);
    FuzzContentLayout(tree, defaults);
    std::string dump;
    if (!DumpFieldData(tree, defaults.data(), defaults.size(), dump))
        return;
    const std::string edits[] = {
        dump,
        R"({"m_SignedId": 5, "m_Toggle": true, "m_Target": "short", "m_Grid": [[1, 2], [3]]})",
        R"({"m_Target": "a-name-that-dangles"})",
        R"({"m_Record": {"m_Name": 7}})",
    };
    int index = 0;
    for (const std::string& text : edits)
        WriteSeed("content_sources", "fields" + std::to_string(index++),
                  Prefixed({0}, Bytes(text.begin(), text.end())));
    WriteSeed("content_sources", "stored", Prefixed({1}, Bytes(defaults.begin(), defaults.end())));
}
} // namespace fuzzseeds
