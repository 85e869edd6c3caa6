/*
 * Builds the object with both arrays under its own memory label and passes its fields through one
 * shared template, base class fields first, so the field order is set in a single place for the
 * transfer types it serves.
 */
#include "Runtime/files/loading/PreloadData.h"

#include "Runtime/objects/serialize/ObjectTransfer.h"

VELTO_IMPLEMENT_OBJECT_CLASS(PreloadData, "PreloadData", "", 150, kClassFlagsNone)

PreloadData::PreloadData(MemoryLabel label, ObjectCreationMode /*mode*/)
    : NamedObject(label)
    , m_Assets(label)
    , m_Dependencies(label)
{
}

PreloadData::~PreloadData() = default;

template <typename TransferFunction>
void PreloadData::TransferFields(TransferFunction& transfer)
{
    Super::TransferFields(transfer);
    TransferField(transfer, "m_Assets", m_Assets);
    // The remapping pass only visits the references.
    if constexpr (!std::is_same_v<TransferFunction, IDRemapTransfer>)
        TransferField(transfer, "m_Dependencies", m_Dependencies);
}

VELTO_IMPLEMENT_TRANSFERS(PreloadData)
