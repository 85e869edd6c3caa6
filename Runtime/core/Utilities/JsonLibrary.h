#pragma once
// The JSON library as every engine, game and tool source uses it: include this
// header in place of the library's own, and before any of them.
//
// The library's work stacks (a document's build stack, a reader's parse
// stack, a string buffer, a writer's nesting stack) start without storage and
// test for room with null + size > null, which the language leaves undefined:
// the sanitizers stop on the first push. The engine's JSON allocator has the
// same check fixed next to it (Runtime/serialize/JsonParse.h); this one fixes
// it for the library's default allocator, the one behind rapidjson::Document,
// rapidjson::Reader, rapidjson::StringBuffer and rapidjson::Writer. Room is
// measured as the difference of the two pointers, defined for null as well.
// Every source that instantiates these stacks must see this first, so that
// one definition serves the whole program.
#include <rapidjson/allocators.h>
#include <rapidjson/internal/stack.h>

namespace rapidjson::internal
{
template <>
template <typename T>
RAPIDJSON_FORCEINLINE void Stack<CrtAllocator>::Reserve(size_t count)
{
    if (RAPIDJSON_UNLIKELY(static_cast<size_t>(stackEnd_ - stackTop_) < sizeof(T) * count))
        Expand<T>(count);
}
} // namespace rapidjson::internal

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstddef>
#include <cstdint>
#include <string>

// Objects and arrays may nest this deep in a parsed text. JSON arrives from
// the network and from files anyone can edit, and documents are printed and
// walked recursively, so an unbounded nesting would let a text exhaust the
// stack. The engine's own values nest a few levels; scripts' a few dozen.
inline constexpr int kJsonMaxNestingDepth = 256;

// What a nesting-limited parse found: the library's result (its error code
// and offset), and whether it stopped because the text nests too deep.
struct JsonParseOutcome
{
    rapidjson::ParseResult result;
    bool tooDeep = false;

    bool Ok() const { return !result.IsError(); }
};

// Forwards a reader's events to a document (the library's own, or one with
// the engine's allocator) and refuses an object or array that opens deeper
// than the limit; the document then discards what it had built.
template <typename TDocument>
class JsonNestingLimitedHandler
{
public:
    using Ch = char;

    explicit JsonNestingLimitedHandler(TDocument& document, int maxDepth = kJsonMaxNestingDepth)
        : m_Document(document)
        , m_MaxDepth(maxDepth)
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

    bool TooDeep() const { return m_TooDeep; }

private:
    bool Enter()
    {
        if (++m_Depth <= m_MaxDepth)
            return true;
        m_TooDeep = true;
        return false;
    }

    TDocument& m_Document;
    int m_MaxDepth;
    int m_Depth = 0;
    bool m_TooDeep = false;
};

// Parses text[0, length) into the document with the reader flags TFlags
// (the iterative parser always: it never recurses on the text's nesting),
// refusing a text whose objects and arrays nest deeper than maxDepth. On any
// failure the document keeps the value it had.
template <unsigned TFlags = rapidjson::kParseDefaultFlags>
JsonParseOutcome ParseJsonNestingLimited(rapidjson::Document& document, const char* text, size_t length,
                                         int maxDepth = kJsonMaxNestingDepth)
{
    JsonParseOutcome outcome;
    auto generator = [&](rapidjson::Document& target)
    {
        JsonNestingLimitedHandler<rapidjson::Document> handler(target, maxDepth);
        rapidjson::MemoryStream bytes(text, length);
        rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> input(bytes);
        rapidjson::Reader reader;
        outcome.result = reader.Parse<TFlags | rapidjson::kParseIterativeFlag>(input, handler);
        outcome.tooDeep = handler.TooDeep();
        return !outcome.result.IsError();
    };
    document.Populate(generator);
    return outcome;
}
