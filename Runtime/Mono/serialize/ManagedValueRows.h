#pragma once
// The rows every managed transfer table holds, in table order, and the stored
// shape of each row's value: the node it is described as and the bytes it is
// written as. Back ends instantiate their operations per row index, so each
// row gets its own pair of functions.
#include <cstddef>
#include <cstdint>

#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/Mono/serialize/ManagedTransferTable.h"

enum ManagedValueRow : int32_t
{
    kManagedRowInt32,
    kManagedRowBoolean,
    kManagedRowSingle,
    kManagedRowString,
    kManagedRowVector3,
    kManagedRowVector2,
    kManagedRowQuaternion,
    kManagedRowColor,
    kManagedRowBounds,
    kManagedRowByte,
    kManagedRowInt16,
    kManagedRowInt64,
    kManagedRowChar,
    kManagedRowVector4,
    kManagedRowRect,
    kManagedRowMatrix4x4,
    kManagedRowColor32,
    kManagedRowLayerMask,
    kManagedRowPropertyName,
    kManagedRowSByte,
    kManagedRowUInt16,
    kManagedRowUInt32,
    kManagedRowUInt64,
    kManagedRowDouble,
    kManagedRowCount
};

struct ManagedNodeShape;

struct ManagedChildShape
{
    const char* name;
    const ManagedNodeShape* shape;
    uint32_t metaFlags;
    int32_t offset; // in the script value
};

struct ManagedNodeShape
{
    const char* typeName;
    int32_t byteSize;   // leaves; containers add up their children
    uint32_t nodeFlags; // or'ed into the node once begun
    int16_t version;
    const ManagedChildShape* children;
    int32_t childCount;
};

struct ManagedRowShape
{
    ManagedValueRow row;
    const ManagedNodeShape* node;
    int32_t valueSize;     // bytes of the script value
    uint32_t rowMetaFlags; // added to the field's flags
    bool alignAfter;       // single value: align after the node
    bool alignInside;      // align before closing the node (PropertyName)
    bool arrayAlignsInner; // array: "Array" aligns inside "vector" (bytes)
    bool arrayAlignsAfter; // array: align after "vector"
};

const ManagedRowShape& ManagedRowShapeOf(int32_t row);
// A script bool is one byte that must hold 0 or 1, while a stored or read
// byte may hold anything: a byte other than 0 reads as true, as engine-side
// bools do. Nothing for other rows.
inline void NormaliseManagedBooleans(int32_t row, void* data, size_t count)
{
    if (row != kManagedRowBoolean)
        return;
    auto* bytes = static_cast<uint8_t*>(data);
    for (size_t i = 0; i < count; ++i)
        bytes[i] = bytes[i] != 0 ? 1 : 0;
}
// The row's script class in this runtime, or null when it has none.
ScriptingClassPtr ManagedRowClass(int32_t row);

// The rows' table entries in order, with the operations of a back end.
template <template <int32_t> class TOperations>
void AddManagedValueRows(ManagedTransferTable& table)
{
    [&]<int32_t... R>(std::integer_sequence<int32_t, R...>)
    {
        (
            [&]
            {
                ScriptingClassPtr klass = ManagedRowClass(R);
                if (klass != nullptr)
                    table.rows.PushBack({klass, &TOperations<R>::Single, &TOperations<R>::Elements,
                                         ManagedRowShapeOf(R).rowMetaFlags, 0});
            }(),
            ...);
    }
    (std::make_integer_sequence<int32_t, kManagedRowCount>{});
}

// A stored reference (an instance ID) into the field of the context, or into
// element index of the array: the wrapper, kept only when it is of the field's
// class or derives from it (null class: any), as stored data may name any
// object. On the loading thread a script component read on demand may be bound
// a little later (StoreScriptReference).
void StoreManagedReference(const ManagedFieldContext& context, const ManagedFieldInfo& info, int32_t instanceID,
                           bool loadingThread);
void StoreManagedReferenceElement(ScriptingArrayPtr array, int32_t index, int32_t instanceID,
                                  ScriptingClassPtr elementClass, bool loadingThread);

// The script string's text as UTF-8 (empty for null).
core::string ManagedStringText(ScriptingStringPtr string);
