#pragma once
// tovanix::ui: the few retained-mode UI controls the game's tool panels are
// built from, as plain script components whose state lives in their fields
// (scene data sets them; nothing is drawn by them yet):
// - Text: a label's text;
// - InputField: an editable one-line text, cut to characterLimit when that
//   is above 0.
// The panels' toggles are the UI library's own. Main thread only.
#include <cstdint>

#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/Script.h"
#include "Scripts/VeltoEngine/MonoBehaviour.h"

namespace tovanix::ui
{
class Text : public VeltoEngine::MonoBehaviour
{
public:
    Ref<System::String> text;

    Ref<System::String> get_text() { return text; }
    void set_text(Ref<System::String> value) { text = value; }
    static void DescribeClass(ambrel::ClassBuilder<Text>& c);
};

class InputField : public VeltoEngine::MonoBehaviour
{
public:
    Ref<System::String> text;
    int32_t characterLimit = 0;

    // Never null: "" while nothing was typed.
    Ref<System::String> GetText();
    void SetText(Ref<System::String> value);
    static void DescribeClass(ambrel::ClassBuilder<InputField>& c);
};
} // namespace tovanix::ui
