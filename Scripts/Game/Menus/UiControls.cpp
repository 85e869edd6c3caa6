/*
 * Backs the two UI controls; InputField does the real work, cleaning text as it is stored.
 */
#include "Scripts/Game/Menus/UiControls.h"

#include "Scripts/Game/GameSupport.h"

namespace tovanix::ui
{
void Text::DescribeClass(ambrel::ClassBuilder<Text>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(Text, text)
        .VELTO_METHOD(Text, get_text)
        .VELTO_METHOD(Text, set_text);
}

Ref<System::String> InputField::GetText()
{
    // The field can still be null before any SetText; "" is returned in its place but not stored.
    return text.GetObject() != nullptr ? text : tovanix::Text("");
}

void InputField::SetText(Ref<System::String> value)
{
    if (value.GetObject() == nullptr)
    {
        text = tovanix::Text("");
        return;
    }
    // With a limit of 4, "abcdef" is stored as "abcd"; 0 or a negative limit cuts nothing.
    if (characterLimit > 0 && value->Length() > characterLimit)
        value = System::String::NewUtf16(value->Chars(), characterLimit);
    text = value;
}

void InputField::DescribeClass(ambrel::ClassBuilder<InputField>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(InputField, text)
        .VELTO_FIELD(InputField, characterLimit)
        .VELTO_METHOD(InputField, GetText)
        .VELTO_METHOD(InputField, SetText);
}
} // namespace tovanix::ui
