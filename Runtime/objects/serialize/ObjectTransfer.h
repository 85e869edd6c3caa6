/*
 * Connects the single TransferFields template of a class to the Transfer overloads through which
 * the back ends reach an object. The macro defines those overloads; most call TransferFields
 * directly, while the type-tree and tolerant ones go through the TransferObjectRoot overload that
 * matches their transfer type. That function opens the root field, runs the fields and closes the
 * root again. Nothing is kept here between calls, as the position in the data belongs to the
 * transfer object.
 */
#pragma once
// Defines the six transfer slots of a serialized engine class (declared with
// VELTO_DECLARE_TRANSFERS) from its TransferFields template:
//
//   template <typename TransferFunction>
//   void Mesh::TransferFields(TransferFunction& transfer)
//   {
//       Super::TransferFields(transfer);
//       TransferField(transfer, "m_Bounds", m_Bounds);
//   }
//   VELTO_IMPLEMENT_TRANSFERS(Mesh)
//
// The binary and remap slots run the fields as they are; the type-tree and
// tolerant slots frame them in the root field "Base" whose type name is the
// object's class name, so a class's fields and its bases' share one root.
#include "Runtime/objects/BaseObject.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/objects/serialize/ObjectPointerTransfers.h"
#include "Runtime/objects/serialize/PPtrTransfers.h"
#include "Runtime/serialize/ArrayTransfers.h"
#include "Runtime/serialize/BasicValueTransfers.h"
#include "Runtime/serialize/CurveTransfers.h"
#include "Runtime/serialize/TransferField.h"

// TObject is the class named in the macro, so the fields run are those of that class, and its
// bases follow through the Super calls inside TransferFields. The root is therefore opened once
// per object, not once per class in the chain.
template <typename TObject>
void TransferObjectRoot(TypeTreeBuilder& transfer, TObject& object)
{
    // Every BeginField needs its EndField, or later fields would end up nested under this root.
    transfer.BeginField(kTypeNameBase, object.GetClassName(), &object, 0);
    object.TransferFields(transfer);
    transfer.EndField();
}

// Differs from the builder's version in that the root may be refused, in which case no field of
// the object is read.
template <typename TObject>
void TransferObjectRoot(TolerantBinaryRead& transfer, TObject& object)
{
    // The call needs somewhere to put a converter, but the result is not looked at: the root is a
    // compound of fields, not a basic value to convert.
    BasicTypeConverter converter = nullptr;
    // On 0 the object keeps all its values, and EndField is skipped because no field was opened.
    if (transfer.BeginField(kTypeNameBase, object.GetClassName(), &converter, kTolerantCompoundField) == 0)
        return;
    object.TransferFields(transfer);
    transfer.EndField();
}

// Use it once per class, at namespace scope in the source file that holds the TransferFields body.
// A template cannot be virtual, so each class needs its own expansion for its own fields to be
// reached. Inside every overload the transfer type is fixed, which lets TransferFields choose code
// for one back end with if constexpr. A further back end would need another overload here. Avoid
// line comments within the macro: the trailing backslash would pull the next line into the
// comment.
#define VELTO_IMPLEMENT_TRANSFERS(ClassName)                                                                           \
    void ClassName::Transfer(DirectBinaryWrite& transfer)                                                              \
    {                                                                                                                  \
        TransferFields(transfer);                                                                                      \
    }                                                                                                                  \
    void ClassName::Transfer(DirectBinaryRead& transfer)                                                               \
    {                                                                                                                  \
        TransferFields(transfer);                                                                                      \
    }                                                                                                                  \
    void ClassName::Transfer(IDRemapTransfer& transfer)                                                                \
    {                                                                                                                  \
        TransferFields(transfer);                                                                                      \
    }                                                                                                                  \
    void ClassName::Transfer(TypeTreeBuilder& transfer)                                                                \
    {                                                                                                                  \
        TransferObjectRoot(transfer, *this);                                                                           \
    }                                                                                                                  \
    void ClassName::Transfer(SwappedBinaryRead& transfer)                                                              \
    {                                                                                                                  \
        TransferFields(transfer);                                                                                      \
    }                                                                                                                  \
    void ClassName::Transfer(TolerantBinaryRead& transfer)                                                             \
    {                                                                                                                  \
        TransferObjectRoot(transfer, *this);                                                                           \
    }
