/*
 * Implements a named asset whose text and source path are plain strings, including how they are
 * set and serialized after the base fields.
 */
#include "Runtime/Mono/TextAsset.h"

#include "Runtime/objects/serialize/ObjectTransfer.h"

VELTO_IMPLEMENT_OBJECT_CLASS(TextAsset, "TextAsset", "", 49, kClassFlagsNone)

TextAsset::TextAsset(MemoryLabel label, ObjectCreationMode /*mode*/)
    : NamedObject(label)
    , m_PathName(kMemString)
    , m_Script(kMemString)
{
}

TextAsset::~TextAsset() = default;

bool TextAsset::SetScriptText(const core::string& text, bool /*flag*/)
{
    m_Script = text;
    return true;
}

const core::string& TextAsset::GetScriptClassName() const
{
    static const core::string s_Empty(kMemString);
    return s_Empty;
}

template <typename TransferFunction>
void TextAsset::TransferFields(TransferFunction& transfer)
{
    Super::TransferFields(transfer);
    // An ID remap pass is concerned with object references; these two strings hold none, so it
    // stops after the base fields.
    if constexpr (std::is_same_v<TransferFunction, IDRemapTransfer>)
        return;
    TransferField(transfer, "m_Script", m_Script, 0x4000001);
    TransferField(transfer, "m_PathName", m_PathName, 1);
}

VELTO_IMPLEMENT_TRANSFERS(TextAsset)
