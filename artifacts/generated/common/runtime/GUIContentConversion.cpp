/*
 * Copies a script GUIContent's text, tooltip and image into a GUIContentRecord. The temporary
 * variant refills one static record, so its reference is good only until the next conversion.
 */
#include "artifacts/generated/common/runtime/GUIContentConversion.h"

#include "Runtime/Mono/ScriptWrapper.h"
#include "Runtime/core/EngineLog.h"
#include "Scripts/VeltoEngine/GUIContent.h"

namespace
{
void GUIContentAssignText(std::u16string& target, const System::String* text)
{
    // A null script string becomes empty text, so readers of the record need no null case.
    if (text == nullptr)
        target.clear();
    else
        target.assign(text->Chars(), text->Chars() + text->Length());
}
} // namespace

void ConvertGUIContent(const VeltoEngine::GUIContent* content, GUIContentRecord& record)
{
    if (content == nullptr)
    {
        VELTO_LOG_WARNING("GUIContent is null. Use GUIContent.none.");
        record.text.clear();
        record.tooltip.clear();
        record.image = 0;
        return;
    }
    GUIContentAssignText(record.text, content->m_Text.Get());
    GUIContentAssignText(record.tooltip, content->m_Tooltip.Get());
    // The image is kept as an instance ID, so the record holds no reference to the script object.
    record.image = InstanceIDOfScriptObject(content->m_Image.Get());
}

const GUIContentRecord& ConvertGUIContentTemp(const VeltoEngine::GUIContent* content)
{
    static GUIContentRecord s_Record;
    ConvertGUIContent(content, s_Record);
    return s_Record;
}
