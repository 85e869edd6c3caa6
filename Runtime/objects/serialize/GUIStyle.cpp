#include "Runtime/objects/serialize/GUIStyle.h"

#include "Runtime/serialize/JsonReadTransfer.h"
#include "Runtime/serialize/JsonWriteTransfer.h"

const char* const kGUIStyleStateNames[GUIStyle::kStateCount] = {"m_Normal",   "m_Hover",   "m_Active",   "m_Focused",
                                                                "m_OnNormal", "m_OnHover", "m_OnActive", "m_OnFocused"};

// JSON keeps a style's textures and fonts as bare instance IDs: they name
// objects of the running player, not of a file.
void TransferValue(JsonWriteTransfer& transfer, GUIStyleTextureReference& value)
{
    transfer.Transfer(value.instanceID, "instanceID");
}
void TransferValue(JsonReadTransfer& transfer, GUIStyleTextureReference& value)
{
    transfer.Transfer(value.instanceID, "instanceID");
}
void TransferValue(JsonWriteTransfer& transfer, GUIStyleFontReference& value)
{
    transfer.Transfer(value.instanceID, "instanceID");
}
void TransferValue(JsonReadTransfer& transfer, GUIStyleFontReference& value)
{
    transfer.Transfer(value.instanceID, "instanceID");
}
