/*
 * Turns a text into a document by handing the document a generator that it calls back. The
 * generator runs the reader, whose events pass through the nesting limit into the document; the
 * stream type decides between parsing in place and copying.
 */
#include "Runtime/serialize/JsonParse.h"

namespace
{
// The iterative parser keeps its state on a heap stack rather than recursing.
constexpr unsigned kJsonParseFlags = rapidjson::kParseIterativeFlag | rapidjson::kParseNanAndInfFlag;

template <unsigned TFlags, typename TStream>
class JsonParseGenerator
{
public:
    JsonParseGenerator(TStream& stream, JsonAllocator& allocator)
        : m_Stream(stream)
        , m_Allocator(allocator)
    {
    }

    bool operator()(JsonDocument& document)
    {
        JsonNestingLimitedHandler<JsonDocument> handler(document);
        rapidjson::GenericReader<rapidjson::UTF8<char>, rapidjson::UTF8<char>, JsonAllocator> reader(&m_Allocator);
        // Kept in a member because Populate returns the document, not the outcome.
        m_Parsed = !reader.template Parse<TFlags>(m_Stream, handler).IsError();
        return m_Parsed;
    }

    bool Parsed() const { return m_Parsed; }

private:
    TStream& m_Stream;
    JsonAllocator& m_Allocator;
    bool m_Parsed = false;
};
} // namespace

bool ParseJsonText(JsonDocument& document, JsonAllocator& allocator, const char* text, bool inSitu)
{
    // Populate replaces the value only when the generator returns true, so a failed parse leaves
    // this null.
    document.SetNull();
    if (text == nullptr)
        return false;
    if (inSitu)
    {
        // This stream writes decoded strings over the text, so the memory passed in must be
        // writable.
        rapidjson::InsituStringStream stream(const_cast<char*>(text));
        JsonParseGenerator<kJsonParseFlags | rapidjson::kParseInsituFlag, rapidjson::InsituStringStream> generator(
            stream, allocator);
        document.Populate(generator);
        return generator.Parsed();
    }
    rapidjson::StringStream stream(text);
    JsonParseGenerator<kJsonParseFlags, rapidjson::StringStream> generator(stream, allocator);
    document.Populate(generator);
    return generator.Parsed();
}
