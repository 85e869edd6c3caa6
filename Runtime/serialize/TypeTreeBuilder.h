#pragma once
// TypeTreeBuilder: the transfer back end that describes a class instead of
// moving data. Running a transfer routine against it fills a TypeTree with one
// entry per field, in depth-first stream order: names, type names, byte sizes
// (-1 for variable), versions, array markers, meta flags, stream indices and
// byte offsets inside the described object.
//
// Protocol: a field is BeginField ... EndField; a basic field's routine sets the
// byte size of the entry it opened (SetCurrentByteSize); a container is a field
// holding BeginArrayField("Array", "Array", ...) with one "data" element;
// AlignAfterLastField right after the field the stream is padded after. Type
// and field names must outlive the tree unless they are common names (the tree
// copies other names into its own buffer). One build on one thread.
#include <cstdint>

#include "Runtime/serialize/TransferOptions.h"
#include "Runtime/serialize/TypeTree.h"

class TypeTreeBuilder
{
public:
    // object and objectLength give the range in which field addresses become
    // byte offsets; a null object records none.
    // The tree keeps its name index open for as long as the builder lives;
    // expects the tree to outlive the builder.
    TypeTreeBuilder(TypeTree& tree, TransferOptions options, const void* object, int32_t objectLength);
    ~TypeTreeBuilder();
    TypeTreeBuilder(const TypeTreeBuilder&) = delete;
    TypeTreeBuilder& operator=(const TypeTreeBuilder&) = delete;

    // The script instance of a script component and its size: addresses inside
    // it get offsets with bit 31 set. (null, 0) for none.
    void SetScriptInstanceRange(const void* instance, int32_t length);

    TransferOptions GetOptions() const { return m_Options; }
    bool HasOption(uint32_t bits) const { return (m_Options & bits) != 0; }
    TypeTree& GetTree() { return m_Tree; }

    // Opens an entry one level below the current one (the root entry when there
    // is none yet) and makes it current. fieldAddress may be null.
    void BeginField(const char* name, const char* typeName, const void* fieldAddress, FieldMetaFlags metaFlags);
    // Closes the current entry and folds its size and 0x8000 into its parent.
    void EndField();
    // Opens an array entry with its "size" child and leaves the array current.
    void BeginArrayField(const char* name, const char* typeName, const void* sizeAddress, FieldMetaFlags metaFlags);
    // Closes the array entry with byte size -1.
    void EndArrayField();
    void SetFieldVersion(int16_t version);
    // Marks the last child of the current entry as followed by padding to 4.
    void AlignAfterLastField();

    // The current entry (the field opened last and not yet closed); empty
    // before the root is begun and after it ends.
    const TypeTreeIterator& GetCurrent() const { return m_Current; }
    bool HasCurrent() const;
    void SetCurrentByteSize(int32_t byteSize);
    void OrCurrentMetaFlags(FieldMetaFlags flags);

private:
    TransferOptions m_Options;
    TypeTree& m_Tree;
    TypeTreeIterator m_Current;
    // The open entries from the root down (m_OpenCount of them, the last one
    // m_Current), so closing a field finds its parent without a search back
    // through the entries; deeper ones than the array holds are searched.
    static constexpr uint32_t kKeptOpenEntries = 64;
    uint32_t m_OpenEntries[kKeptOpenEntries];
    uint32_t m_OpenCount = 0;
    const uint8_t* m_ObjectStart;
    int32_t m_ObjectLength;
    const uint8_t* m_ScriptStart = nullptr;
    int32_t m_ScriptLength = 0;
    int32_t m_NextStreamIndex = 0;
};
