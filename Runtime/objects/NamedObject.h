#pragma once
// NamedObject: the abstract base of named assets. It holds the object's name as
// a shared immutable string; renaming replaces it only when the text differs.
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

protected:
    SharedConstString m_Name;
};
