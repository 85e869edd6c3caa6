#pragma once
// TextAsset (class ID 49): a named asset holding a text or raw bytes and the
// path it came from. Serialized form: the NamedObject fields, "m_Script"
// (string, meta flags 0x4000001), "m_PathName" (string, meta flags 1), each
// padded to 4.
#include "Runtime/core/Containers/EngineString.h"
#include "Runtime/objects/NamedObject.h"

class TextAsset : public NamedObject
{
    VELTO_DECLARE_OBJECT_CLASS(TextAsset, NamedObject)
    VELTO_DECLARE_TRANSFERS()

    TextAsset(MemoryLabel label, ObjectCreationMode mode);
    ~TextAsset() override;

    // Stores the text; answers true.
    virtual bool SetScriptText(const core::string& text, bool flag);
    void SetScript(const core::string& text) { SetScriptText(text, false); }
    const core::string& GetScriptText() const { return m_Script; }
    const core::string& GetPathName() const { return m_PathName; }
    // Empty for a plain text asset.
    virtual const core::string& GetScriptClassName() const;

protected:
    core::string m_PathName;
    core::string m_Script;
};
