// The type-tree kind of the managed back ends: each saved script field
// becomes nodes of the stored layout.
#include <string>

#include "Runtime/Mono/serialize/ManagedTransfers.h"
#include "Runtime/Mono/serialize/ManagedValueRows.h"
#include "Runtime/Mono/serialize/ManagedWrapperRows.h"
#include "Runtime/objects/serialize/PPtrTransfers.h"
#include "Runtime/serialize/BasicValueTransfers.h"
#include "Runtime/serialize/TypeTreeBuilder.h"

namespace
{
// The cast is unchecked: these operations belong only in the table that runs with a
// TypeTreeBuilder as context.transfer.
TypeTreeBuilder& ManagedTreeOf(ManagedFieldContext& context)
{
    return *static_cast<TypeTreeBuilder*>(context.transfer);
}

// The field's address when the context holds an object, else null.
const char* ManagedTreeAddress(const ManagedFieldContext& context, const ManagedFieldInfo& info)
{
    return context.base != nullptr ? static_cast<const char*>(ManagedFieldAddress(context, info)) : nullptr;
}

// Walks the shape depth first, describing the children between the begin and the end of their
// parent. Offsets are relative to the parent and add up on the way down: the y of a Bounds value's
// m_Extent lies at 12 + 4 = 16 bytes. A null address is passed on as null, since adding an offset
// to it would give a pointer to nothing.
void DescribeManagedNode(TypeTreeBuilder& tree, const char* name, const ManagedNodeShape& shape, const char* address,
                         uint32_t metaFlags)
{
    tree.BeginField(name, shape.typeName, address, metaFlags);
    if (shape.version != 1)
        tree.SetFieldVersion(shape.version);
    if (shape.nodeFlags != 0)
        tree.OrCurrentMetaFlags(shape.nodeFlags);
    // A node with children skips this, so the 0 in a container's byteSize is not taken for its
    // real size.
    if (shape.childCount == 0)
        tree.SetCurrentByteSize(shape.byteSize);
    for (int32_t i = 0; i < shape.childCount; ++i)
    {
        const ManagedChildShape& child = shape.children[i];
        DescribeManagedNode(tree, child.name, *child.shape, address != nullptr ? address + child.offset : nullptr,
                            child.metaFlags);
    }
    tree.EndField();
}

// A string is described as an array of one-byte chars. The align is requested after the Array has
// closed but before the string node does, so it applies to the Array inside the string.
void DescribeManagedString(TypeTreeBuilder& tree, const char* name, uint32_t metaFlags)
{
    tree.BeginField(name, "string", nullptr, metaFlags);
    tree.BeginArrayField("Array", "Array", nullptr, kMetaFlagMember);
    tree.BeginField("data", "char", nullptr, kMetaFlagNone);
    tree.SetCurrentByteSize(1);
    tree.EndField();
    tree.EndArrayField();
    tree.AlignAfterLastField();
    tree.EndField();
}

// Describes one value of the row under the current node.
void DescribeManagedRowValue(TypeTreeBuilder& tree, int32_t row, const char* name, const char* address,
                             uint32_t metaFlags)
{
    const ManagedRowShape& shape = ManagedRowShapeOf(row);
    // The string row's shape has no children, so DescribeManagedNode would make a single leaf of
    // it instead of an array of characters.
    if (row == kManagedRowString)
    {
        DescribeManagedString(tree, name, metaFlags);
        return;
    }
    // Same walk as DescribeManagedNode, with an align between the last child and the end of the
    // node. Version, node flags and byte size are not applied here, so a row with alignInside
    // needs a node with children, version 1 and no node flags. PropertyName fits: one int child
    // "id".
    if (shape.alignInside)
    {
        tree.BeginField(name, shape.node->typeName, address, metaFlags);
        for (int32_t i = 0; i < shape.node->childCount; ++i)
        {
            const ManagedChildShape& child = shape.node->children[i];
            DescribeManagedNode(tree, child.name, *child.shape, address != nullptr ? address + child.offset : nullptr,
                                child.metaFlags);
        }
        tree.AlignAfterLastField();
        tree.EndField();
        return;
    }
    DescribeManagedNode(tree, name, *shape.node, address, metaFlags);
}

template <int32_t R>
struct ManagedTreeRow
{
    static void Single(const ManagedFieldCommand& command, ManagedFieldContext& context)
    {
        TypeTreeBuilder& tree = ManagedTreeOf(context);
        // A string field holds only a reference to the text, so there is no address inside the
        // instance to give for its characters.
        const char* address = R == kManagedRowString ? nullptr : ManagedTreeAddress(context, command.info);
        DescribeManagedRowValue(tree, R, command.info.name, address, command.info.metaFlags);
        if (ManagedRowShapeOf(R).alignAfter)
            tree.AlignAfterLastField();
    }

    // One "data" node stands for all elements, so the layout is the same for a null, empty or full
    // array, and the array itself is not looked at. The field's flags go on the "vector" node; the
    // nodes inside get none.
    static void Elements(const ManagedFieldCommand& command, ManagedFieldContext& context)
    {
        TypeTreeBuilder& tree = ManagedTreeOf(context);
        const ManagedRowShape& shape = ManagedRowShapeOf(R);
        tree.BeginField(command.info.name, "vector", nullptr, command.info.metaFlags);
        tree.BeginArrayField("Array", "Array", nullptr, kMetaFlagNone);
        DescribeManagedRowValue(tree, R, "data", nullptr, kMetaFlagNone);
        tree.EndArrayField();
        // The two aligns hit different nodes: before EndField the last closed node is "Array",
        // after it the "vector". Boolean and Byte rows ask for both, SByte and Int16 only for the
        // second, Int32 for neither.
        if (shape.arrayAlignsInner)
            tree.AlignAfterLastField();
        tree.EndField();
        if (shape.arrayAlignsAfter)
            tree.AlignAfterLastField();
    }
};

void ScriptReferenceTypeTree(const ManagedFieldCommand& command, ManagedFieldContext& context)
{
    TypeTreeBuilder& tree = ManagedTreeOf(context);
    std::string typeName = std::string("PPtr<$") + command.info.className + ">";
    tree.BeginField(command.info.name, typeName.c_str(), nullptr, command.info.metaFlags);
    // The ID is only something to transfer: running the ordinary reference routine on the builder
    // adds the reference's members under the open node.
    InstanceID unused = 0;
    TransferPPtrValue(tree, unused);
    tree.EndField();
}

void ScriptReferenceArrayTypeTree(const ManagedFieldCommand& command, ManagedFieldContext& context)
{
    TypeTreeBuilder& tree = ManagedTreeOf(context);
    tree.BeginField(command.info.name, "vector", nullptr, command.info.metaFlags);
    tree.BeginArrayField("Array", "Array", nullptr, kMetaFlagNone);
    // Without an element class the type name comes out as "PPtr<$>".
    const char* elementName = command.info.elementClass != nullptr ? ClassName(command.info.elementClass) : "";
    std::string typeName = std::string("PPtr<$") + elementName + ">";
    tree.BeginField("data", typeName.c_str(), nullptr, kMetaFlagNone);
    InstanceID unused = 0;
    TransferPPtrValue(tree, unused);
    tree.EndField();
    tree.EndArrayField();
    tree.EndField();
}

// A callback has no stored layout, so it adds no node.
void ManagedTreeCallback(const ManagedFieldCommand&, ManagedFieldContext&) {}

void ManagedTreeArray(const ManagedFieldCommand& command, ManagedFieldContext& context)
{
    // Without an object the slot stays a null array with count -1, which the wrapper rows treat as
    // zero elements.
    ManagedArrayHolder slot{nullptr, -1};
    if (context.base != nullptr)
        slot = ManagedArrayField(context, command.info).GetArray();
    // The element operation works on a copy of the context, because the slot it points to lives
    // only as long as this call. Just the cursor is copied back below, so commands the element
    // operation consumed are not run a second time.
    ManagedFieldContext elementContext = context;
    elementContext.arraySlot = &slot;
    if (command.elementOperation != nullptr)
        command.elementOperation(command, elementContext);
    context.cursor.next = elementContext.cursor.next;
    context.cursor.remaining = elementContext.cursor.remaining;
}

void ManagedTreeNested(const ManagedFieldCommand& command, ManagedFieldContext& context)
{
    TypeTreeBuilder& tree = ManagedTreeOf(context);
    ManagedFieldContext inner;
    // A struct lies inside its parent's memory, while a class field refers to an object of its
    // own, so each needs a different context. With no parent object, inner stays empty and only
    // the layout is described.
    if (context.base != nullptr)
        inner = command.info.isValueType ? ManagedStructFieldContext(context, command.info)
                                         : GetOrCreateFieldObject(command.info, context, true);
    // Set after the assignment above, which would overwrite it, and needed on the path without an
    // object too.
    inner.klass = command.info.klass;
    tree.BeginField(command.info.name, command.info.className, nullptr, command.info.metaFlags);
    RunManagedSubCommands(command, context, inner);
    tree.EndField();
    // Moves the outer cursor past the sub-commands that were just run for inner; otherwise the
    // caller would take them for fields of the parent.
    SkipManagedSubCommands(command, context);
}

void NestedArrayElementTypeTree(const ManagedFieldCommand& command, ManagedFieldContext& context)
{
    TypeTreeBuilder& tree = ManagedTreeOf(context);
    // The element's class name is used for the field node as well as for "data", where value
    // arrays call the field node "vector".
    const char* typeName = command.elementClassName != nullptr ? command.elementClassName : "Generic Mono";
    tree.BeginField(command.info.name, typeName, nullptr, command.info.metaFlags);
    tree.BeginArrayField("Array", "Array", nullptr, kMetaFlagNone);
    tree.BeginField("data", typeName, nullptr, kMetaFlagNone);
    ManagedFieldContext inner; // described once, without an object
    inner.klass = command.info.elementClass;
    RunManagedSubCommands(command, context, inner);
    tree.EndField();
    tree.EndArrayField();
    tree.EndField();
    SkipManagedSubCommands(command, context);
}
} // namespace

template <>
void FillManagedTransferTable<TypeTreeBuilder>(ManagedTransferTable& table)
{
    // The braces follow the member order of ManagedBackEndOperations. All six have the same type,
    // so two swapped entries would still compile and describe wrong layouts.
    FillManagedBackEndTable<ManagedTreeRow, TypeTreeBuilder>(
        table, {&ManagedTreeCallback, &ManagedTreeArray, &ManagedTreeNested, &NestedArrayElementTypeTree,
                &ScriptReferenceTypeTree, &ScriptReferenceArrayTypeTree});
}
