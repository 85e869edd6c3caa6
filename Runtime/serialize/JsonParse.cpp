#include "Runtime/serialize/JsonParse.h"

namespace
{
// Forwards the parser's events to the document and refuses an object or array
// that opens beyond the nesting limit; the document then discards what it had
// built, each value at most that deep.
class JsonDepthLimitedHandler
{
public:
    using Ch = char;

    explicit JsonDepthLimitedHandler(JsonDocument& document)
        : m_Document(document)
    {
    }

    bool Null() { return m_Document.Null(); }
    bool Bool(bool value) { return m_Document.Bool(value); }
    bool Int(int value) { return m_Document.Int(value); }
    bool Uint(unsigned value) { return m_Document.Uint(value); }
    bool Int64(int64_t value) { return m_Document.Int64(value); }
    bool Uint64(uint64_t value) { return m_Document.Uint64(value); }
    bool Double(double value) { return m_Document.Double(value); }
    bool RawNumber(const Ch* text, rapidjson::SizeType length, bool copy)
    {
        return m_Document.RawNumber(text, length, copy);
    }
    bool String(const Ch* text, rapidjson::SizeType length, bool copy) { return m_Document.String(text, length, copy); }
    bool Key(const Ch* text, rapidjson::SizeType length, bool copy) { return m_Document.Key(text, length, copy); }
    bool StartObject() { return Enter() && m_Document.StartObject(); }
    bool EndObject(rapidjson::SizeType count)
    {
        --m_Depth;
        return m_Document.EndObject(count);
    }
    bool StartArray() { return Enter() && m_Document.StartArray(); }
    bool EndArray(rapidjson::SizeType count)
    {
        --m_Depth;
        return m_Document.EndArray(count);
    }

private:
    bool Enter() { return ++m_Depth <= kJsonMaxNestingDepth; }

    JsonDocument& m_Document;
    int m_Depth = 0;
};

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
        JsonDepthLimitedHandler handler(document);
        rapidjson::GenericReader<rapidjson::UTF8<char>, rapidjson::UTF8<char>, JsonAllocator> reader(&m_Allocator);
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
    document.SetNull();
    if (text == nullptr)
        return false;
    if (inSitu)
    {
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
