#pragma once
// NamedObject: the abstract base of named assets. It holds the object's name as
// a shared immutable string; renaming replaces it only when the text differs.
//
// Serialized form: "m_Name" as an engine string (int32 length, the bytes,
// padding to 4); a name read back is stored under the String label; it holds no
// reference. The field list below is a template that every back end
// instantiates; the back ends belong to the serialization module, so a
// concrete subclass instantiates it where their transfers are visible
// (VELTO_IMPLEMENT_TRANSFERS, Runtime/objects/serialize/ObjectTransfer.h).
#include "Runtime/core/Containers/SharedConstString.h"
#include "Runtime/objects/BaseObject.h"

class NamedObject : public EditorExtension
{
    VELTO_DECLARE_OBJECT_CLASS(NamedObject, EditorExtension)

    explicit NamedObject(MemoryLabel label)
        : EditorExtension(label)
    {
    }

    const char* GetName() const override { return m_Name.c_str(); }
    // Stored under the object's own memory label; a null name is the empty one.
    void SetName(const char* name) override;

    template <typename TransferFunction>
    void TransferFields(TransferFunction& transfer)
    {
        Super::TransferFields(transfer);
        TransferField(transfer, "m_Name", m_Name);
    }

protected:
    SharedConstString m_Name;
};
