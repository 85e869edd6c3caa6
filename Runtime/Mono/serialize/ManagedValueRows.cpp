/*
 * Holds the constant shapes of the value rows (their nodes, sizes and alignment), finds the script
 * class of a row, and stores references read from data. Back ends fetch a shape by row number, and
 * AddManagedValueRows leaves out a row whose class comes back null. A row shape points to a node,
 * and a node to its children, all of them constants here, so nobody frees them. Both big tables
 * are indexed by row number and must keep the order of ManagedValueRow.
 */
#include "Runtime/Mono/serialize/ManagedValueRows.h"

#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptRuntimeUtilities.h"
#include "Runtime/Mono/ScriptWrapper.h"
#include "Runtime/Mono/ScriptingClassCache.h"
#include "Runtime/serialize/TransferOptions.h"

namespace
{
// The braces give type name, byte size, node flags, version, children and child count. These
// leaves are shared by the composite values below.
constexpr ManagedNodeShape kManagedFloat = {"float", 4, 0, 1, nullptr, 0};
constexpr ManagedNodeShape kManagedInt = {"int", 4, 0, 1, nullptr, 0};
constexpr ManagedNodeShape kManagedUnsignedInt = {"unsigned int", 4, 0, 1, nullptr, 0};

// Shared by Vector2f, Vector3f, Vector4f and Quaternionf. The child count in each node cuts the
// list short, so Vector2f with 2 takes only x and y. Inserting or reordering an entry changes all
// four.
constexpr ManagedChildShape kManagedXYZW[] = {{"x", &kManagedFloat, 0, 0},
                                              {"y", &kManagedFloat, 0, 4},
                                              {"z", &kManagedFloat, 0, 8},
                                              {"w", &kManagedFloat, 0, 12}};
constexpr ManagedChildShape kManagedRGBA[] = {{"r", &kManagedFloat, kMetaFlagMember, 0},
                                              {"g", &kManagedFloat, kMetaFlagMember, 4},
                                              {"b", &kManagedFloat, kMetaFlagMember, 8},
                                              {"a", &kManagedFloat, kMetaFlagMember, 12}};
constexpr ManagedChildShape kManagedRectChildren[] = {{"x", &kManagedFloat, 0, 0},
                                                      {"y", &kManagedFloat, 0, 4},
                                                      {"width", &kManagedFloat, 0, 8},
                                                      {"height", &kManagedFloat, 0, 12}};
// eRC: row R, column C; the script matrix stores column by column.
#define VELTO_MANAGED_E(r, c)                                                                                          \
    {                                                                                                                  \
        "e" #r #c, &kManagedFloat, 0, ((c)*4 + (r)) * 4                                                                \
    }
// Children are listed row by row, while their offsets jump by column: e01 lies at (1*4 + 0) * 4 =
// 16 and e10 at (0*4 + 1) * 4 = 4. The order here sets the order of the nodes, the offset only
// says where the script value keeps the element.
constexpr ManagedChildShape kManagedMatrixChildren[] = {
    VELTO_MANAGED_E(0, 0), VELTO_MANAGED_E(0, 1), VELTO_MANAGED_E(0, 2), VELTO_MANAGED_E(0, 3),
    VELTO_MANAGED_E(1, 0), VELTO_MANAGED_E(1, 1), VELTO_MANAGED_E(1, 2), VELTO_MANAGED_E(1, 3),
    VELTO_MANAGED_E(2, 0), VELTO_MANAGED_E(2, 1), VELTO_MANAGED_E(2, 2), VELTO_MANAGED_E(2, 3),
    VELTO_MANAGED_E(3, 0), VELTO_MANAGED_E(3, 1), VELTO_MANAGED_E(3, 2), VELTO_MANAGED_E(3, 3)};
#undef VELTO_MANAGED_E
// The whole four-byte Color32 is described as one unsigned word, not as four channels.
constexpr ManagedChildShape kManagedRgbaWord[] = {{"rgba", &kManagedUnsignedInt, kMetaFlagMember, 0}};
constexpr ManagedChildShape kManagedBits[] = {{"m_Bits", &kManagedUnsignedInt, kMetaFlagMember | kMetaFlagBitMask, 0}};
constexpr ManagedChildShape kManagedId[] = {{"id", &kManagedInt, 0, 0}};

// Has a name of its own because both children of Bounds point to it.
constexpr ManagedNodeShape kManagedVector3 = {"Vector3f", 0, kMetaFlagVectorValue, 1, kManagedXYZW, 3};
// m_Extent starts at 12 because m_Center takes three floats of 4 bytes; together they make the 24
// bytes of the Bounds row.
constexpr ManagedChildShape kManagedBoundsChildren[] = {{"m_Center", &kManagedVector3, 0, 0},
                                                        {"m_Extent", &kManagedVector3, 0, 12}};

// Entry n belongs to row n. The type name alone does not identify a layout: "ColorRGBA" is four
// floats in version 1 (row 7) but a single word in version 2 (row 16), and "string" is both the
// text row 3 and PropertyName in row 18, which holds an int id. Changing a version here therefore
// changes which layout the stored node stands for.
constexpr ManagedNodeShape kManagedNodes[kManagedRowCount] = {
    {"int", 4, 0, 1, nullptr, 0},
    {"UInt8", 1, 0, 1, nullptr, 0},
    {"float", 4, 0, 1, nullptr, 0},
    {"string", -1, 0, 1, nullptr, 0},
    kManagedVector3,
    {"Vector2f", 0, kMetaFlagVectorValue, 1, kManagedXYZW, 2},
    {"Quaternionf", 0, kMetaFlagVectorValue, 1, kManagedXYZW, 4},
    {"ColorRGBA", 0, kMetaFlagVectorValue, 1, kManagedRGBA, 4},
    {"AABB", 0, 0, 1, kManagedBoundsChildren, 2},
    {"UInt8", 1, 0, 1, nullptr, 0},
    {"SInt16", 2, 0, 1, nullptr, 0},
    {"SInt64", 8, 0, 1, nullptr, 0},
    {"UInt16", 2, 0, 1, nullptr, 0},
    {"Vector4f", 0, kMetaFlagVectorValue, 1, kManagedXYZW, 4},
    {"Rectf", 0, 0, 2, kManagedRectChildren, 4},
    {"Matrix4x4f", 0, 0, 1, kManagedMatrixChildren, 16},
    {"ColorRGBA", 0, 0, 2, kManagedRgbaWord, 1},
    {"BitField", 0, 0, 2, kManagedBits, 1},
    {"string", 0, 0, 1, kManagedId, 1},
    {"SInt8", 1, 0, 1, nullptr, 0},
    {"UInt16", 2, 0, 1, nullptr, 0},
    {"unsigned int", 4, 0, 1, nullptr, 0},
    {"UInt64", 8, 0, 1, nullptr, 0},
    {"double", 8, 0, 1, nullptr, 0},
};

//                                          row, value size, row flags, align after, inside, array inner, array after
constexpr ManagedRowShape kManagedRowShapes[kManagedRowCount] = {
    {kManagedRowInt32, &kManagedNodes[0], 4, 0, false, false, false, false},
    {kManagedRowBoolean, &kManagedNodes[1], 1, kMetaFlagTreatByteAsBool, true, false, true, true},
    {kManagedRowSingle, &kManagedNodes[2], 4, 0, false, false, false, false},
    {kManagedRowString, &kManagedNodes[3], 8, 0, false, false, false, false},
    {kManagedRowVector3, &kManagedNodes[4], 12, 0, false, false, false, false},
    {kManagedRowVector2, &kManagedNodes[5], 8, 0, false, false, false, false},
    {kManagedRowQuaternion, &kManagedNodes[6], 16, 0, false, false, false, false},
    {kManagedRowColor, &kManagedNodes[7], 16, 0, false, false, false, false},
    {kManagedRowBounds, &kManagedNodes[8], 24, 0, false, false, false, false},
    {kManagedRowByte, &kManagedNodes[9], 1, 0, true, false, true, true},
    {kManagedRowInt16, &kManagedNodes[10], 2, 0, true, false, false, true},
    {kManagedRowInt64, &kManagedNodes[11], 8, 0, false, false, false, false},
    {kManagedRowChar, &kManagedNodes[12], 2, kMetaFlagScriptChar, true, false, false, true},
    {kManagedRowVector4, &kManagedNodes[13], 16, 0, false, false, false, false},
    {kManagedRowRect, &kManagedNodes[14], 16, 0, false, false, false, false},
    {kManagedRowMatrix4x4, &kManagedNodes[15], 64, 0, false, false, false, false},
    {kManagedRowColor32, &kManagedNodes[16], 4, 0, false, false, false, false},
    {kManagedRowLayerMask, &kManagedNodes[17], 4, 0, false, false, false, false},
    {kManagedRowPropertyName, &kManagedNodes[18], 4, 0, false, true, false, false},
    {kManagedRowSByte, &kManagedNodes[19], 1, 0, true, false, false, true},
    {kManagedRowUInt16, &kManagedNodes[20], 2, 0, true, false, false, true},
    {kManagedRowUInt32, &kManagedNodes[21], 4, 0, false, false, false, false},
    {kManagedRowUInt64, &kManagedNodes[22], 8, 0, false, false, false, false},
    {kManagedRowDouble, &kManagedNodes[23], 8, 0, false, false, false, false},
};
} // namespace

const ManagedRowShape& ManagedRowShapeOf(int32_t row)
{
    // There is no range check: row must lie between 0 and kManagedRowCount - 1. The entry's
    // position decides, not its row member, so an entry out of order would give a row the shape of
    // another.
    return kManagedRowShapes[row];
}

// Looks in two places: primitives and string come from the manager's common classes, engine
// structs such as Vector3 from the class cache. A null result makes AddManagedValueRows skip the
// row, so the rows in a table can be fewer than kManagedRowCount and a position there need not
// equal the row number.
ScriptingClassPtr ManagedRowClass(int32_t row)
{
    MonoManager* manager = MonoManagerInstance();
    const ScriptingClassCache* core = ScriptingClassCacheIfBuilt();
    // Without a manager every row gives null, even those the cache could answer. The cache is not
    // tested yet, because the first switch does not need it.
    if (manager == nullptr)
        return nullptr;
    const CommonScriptClasses& common = manager->GetCommonClasses();
    switch (row)
    {
    case kManagedRowInt32:
        return common.int32;
    case kManagedRowBoolean:
        return common.boolean;
    case kManagedRowSingle:
        return common.single;
    case kManagedRowString:
        return common.string;
    case kManagedRowByte:
        return common.byte;
    case kManagedRowInt16:
        return common.int16;
    case kManagedRowInt64:
        return common.int64;
    case kManagedRowChar:
        return common.charClass;
    case kManagedRowSByte:
        return common.sbyte;
    case kManagedRowUInt16:
        return common.uint16;
    case kManagedRowUInt32:
        return common.uint32;
    case kManagedRowUInt64:
        return common.uint64;
    case kManagedRowDouble:
        return common.doubleClass;
    default:
        break;
    }
    // Only rows the first switch did not answer get here, so a missing cache costs the engine
    // structs but not the primitives.
    if (core == nullptr)
        return nullptr;
    switch (row)
    {
    case kManagedRowVector3:
        return core->vector3;
    case kManagedRowVector2:
        return core->vector2;
    case kManagedRowQuaternion:
        return core->quaternion;
    case kManagedRowColor:
        return core->color;
    case kManagedRowBounds:
        return core->bounds;
    case kManagedRowVector4:
        return core->vector4;
    case kManagedRowRect:
        return core->rect;
    case kManagedRowMatrix4x4:
        return core->matrix4x4;
    case kManagedRowColor32:
        return core->color32;
    case kManagedRowLayerMask:
        return core->layerMask;
    case kManagedRowPropertyName:
        return core->propertyName;
    // kManagedRowCount and numbers outside the enum end here.
    default:
        return nullptr;
    }
}

core::string ManagedStringText(ScriptingStringPtr string)
{
    return ScriptStringToEngineString(string);
}

// The context must hold an object, as the field's address is worked out from it. The field's own
// class goes along as the one the stored object has to fit.
void StoreManagedReference(const ManagedFieldContext& context, const ManagedFieldInfo& info, int32_t instanceID,
                           bool loadingThread)
{
    StoreScriptReference(static_cast<ScriptingObjectPtr>(context.base), ManagedFieldAddress(context, info), instanceID,
                         info.klass, loadingThread);
}

void StoreManagedReferenceElement(ScriptingArrayPtr array, int32_t index, int32_t instanceID,
                                  ScriptingClassPtr elementClass, bool loadingThread)
{
    // An index outside the array is dropped without a store or a message. The cast turns -1 into
    // the largest uintptr_t, so a negative index counts as past the end.
    if (ScriptArrayIndexIsInvalid(array, static_cast<uintptr_t>(index)))
        return;
    // The array is passed as the owner, since the element slot lies inside it. Slots are
    // pointer-sized: with 8-byte pointers, element 3 lies 24 bytes after element 0.
    StoreScriptReference(reinterpret_cast<ScriptingObjectPtr>(array),
                         ArrayElementAddress(array, static_cast<uintptr_t>(index), sizeof(ScriptingObjectPtr)),
                         instanceID, elementClass, loadingThread);
}
