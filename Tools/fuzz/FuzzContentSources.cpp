// The content builder's source readers: the input is one selector byte and
// the rest. Selector bit 0 clear: the rest is a JSON source text, parsed as
// the builder parses sources and, when it parses, written as the fields of
// the fuzz JSON record over the record's default data and dumped back.
// Bit 0 set: the rest is stored data dumped by the record's layout.
#include <cstdint>
#include <string>
#include <vector>

#include "Tools/ContentBuilder/FieldData.h"
#include "Tools/ContentBuilder/SourceText.h"
#include "Tools/fuzz/FuzzContentSources.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInitializeEngine();
    FuzzInput input(data, size);
    const uint8_t selector = input.Byte();
    static TypeTree* s_Tree = nullptr;
    static dynamic_array<uint8_t>* s_Defaults = nullptr;
    if (s_Tree == nullptr)
    {
        s_Tree = new TypeTree();
        s_Defaults = new dynamic_array<uint8_t>(kMemTempAlloc);
        FuzzContentLayout(*s_Tree, *s_Defaults);
    }
    std::string dump;
    if ((selector & 1) != 0)
    {
        DumpFieldData(*s_Tree, input.Data(), input.Size(), dump);
        return 0;
    }
    rapidjson::Document document;
    std::string error;
    if (!ParseSourceText(reinterpret_cast<const char*>(input.Data()), input.Size(), "fuzz.json", document, error))
        return 0;
    // Short names resolve; others dangle.
    const ContentReferenceResolver resolve = [](const std::string& name, ContentReference& out, std::string&)
    {
        out = {1, static_cast<int64_t>(name.size())};
        return name.size() < 8;
    };
    std::vector<uint8_t> written;
    if (WriteFieldData(*s_Tree, *s_Defaults, &document, resolve, "fuzz.json", written, error))
        DumpFieldData(*s_Tree, written.data(), written.size(), dump);
    return 0;
}
