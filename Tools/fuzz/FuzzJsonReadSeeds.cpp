/*
 * Writes the starting inputs of the json_read fuzz target, each a selector byte followed by a JSON
 * text. Filled records pass through the JSON writer in both layouts; hand-written texts follow.
 */
#include "Tools/fuzz/FuzzSeedSupport.h"

#include <string>

#include "Tools/fuzz/FuzzJsonRecord.h"

namespace fuzzseeds
{
// Records written by the JSON writer, compact and pretty, and texts in the
// lenient forms the reader also accepts.
void JsonSeeds()
{
    for (int variant = 0; variant < 3; ++variant)
    {
        FuzzJsonRecord value;
        FillFuzzJsonRecord(value, variant);
        for (int pretty = 0; pretty < 2; ++pretty)
        {
            JsonWriteTransfer writer(kTransferNoOptions);
            writer.Transfer(value, "record");
            core::string text;
            writer.OutputToString(text, pretty);
            // Bit 0 makes the target parse in place and bit 1 skip marked fields: variant 1 pretty
            // gives 1 * 2 + 1 = 3, while variants 0 and 2 share selectors.
            Bytes bytes(1, static_cast<uint8_t>(pretty * 2 + variant % 2));
            bytes.insert(bytes.end(), text.begin(), text.end());
            WriteSeed("json_read", "record" + std::to_string(variant) + (pretty != 0 ? "-pretty" : ""), bytes);
        }
    }
    const char* const kTexts[] = {
        R"({"record":{"m_Small":"300","m_Toggle":"TRUE","m_HexId":"00010000","m_SignedId":1.5,)"
        R"("m_Mask":{"m_Bits":32},"m_Record":{"m_Name":7.5,"m_Values":{},"m_Level":-2.0}}})",
        R"({"record":{"m_Gradients":[{"serializedVersion":"1","key0":{"r":255,"g":128,"b":0,"a":255}}],)"
        R"("m_Rect":{"x":NaN,"y":-Infinity,"width":Inf}}})",
        R"({"m_Grid":[[1,2],null,{},[3e40]],"m_Masks":[{"serializedVersion":2,"m_Bits":32},{"m_Bits":32}]})",
    };
    int index = 0;
    for (const char* text : kTexts)
    {
        // The index is also the selector, so text 1 is parsed in place and text 2 skips marked
        // fields. Text 2 has no "record" key; its fields match only in the target's read from the
        // root.
        Bytes bytes(1, static_cast<uint8_t>(index));
        const Bytes body = Text(text);
        bytes.insert(bytes.end(), body.begin(), body.end());
        WriteSeed("json_read", "lenient" + std::to_string(index++), bytes);
    }
}
} // namespace fuzzseeds
