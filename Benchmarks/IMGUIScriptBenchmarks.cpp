// The script side of the immediate-mode GUI against its floors:
// - AutoLayout200Buttons: one layout-then-repaint pass (RepaintGUIForDisplay:
//   the layout event, then the repaint) of a script component placing 200
//   buttons of 30 x 20 points through the automatic layout, 20 rows of 10 in
//   a column; FixedRect200Buttons: the same buttons at their rects given by
//   hand. The automatic pass must leave the column 300 x 400 points.
// - CaretWordRight10000: the text-field editor's caret walked over 10,000
//   UTF-16 units by word; CaretRight10000: by character. Both must end at the
//   text's end, the word walk after 2,000 steps.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Benchmarks/BaselineRatios.h"
#include "Benchmarks/BenchmarkMain.h"
#include "Runtime/IMGUI/IMGUIModule.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/Tests/ScriptComponentTestSupport.h"
#include "Runtime/platform/GUIEventQueue.h"
#include "Runtime/platform/ScreenManager.h"
#include "Runtime/platform/ScreenState.h"
#include "Scripts/VeltoEngine/GUI.h"
#include "Scripts/VeltoEngine/GUILayoutUtility.h"
#include "Scripts/VeltoEngine/GUISkin.h"
#include "Scripts/VeltoEngine/GUITextFieldEditor.h"
#include "Scripts/VeltoEngine/MonoBehaviour.h"
#include "Scripts/VeltoEngine/ScriptableObject.h"
#include "Scripts/VeltoEngine/VeltoEngineImage.h"
#include "artifacts/generated/common/runtime/InternalCallRegistrar.h"

namespace IMGUIScriptBench
{
// Rows and columns drive both scripts' loops and the item counts: 20 x 10 = 200 buttons. The
// benchmark names carry the 200 as plain text.
constexpr int32_t kRows = 20;
constexpr int32_t kColumns = 10;
constexpr float kButtonWidth = 30.0f;
constexpr float kButtonHeight = 20.0f;

// Gives each script a fresh skin with a newly made button style, so their buttons differ in how
// they are placed and not in style.
Ref<VeltoEngine::GUISkin> PlainSkin()
{
    Ref<VeltoEngine::GUISkin> skin =
        Cast<VeltoEngine::GUISkin>(VeltoEngine::ScriptableObject::CreateInstanceOfType(TypeOf<VeltoEngine::GUISkin>()));
    skin->set_button(New<VeltoEngine::GUIStyle>());
    return skin;
}

// The string is made on the first call and held by the static, so the 200 captions of a pass share
// it instead of allocating.
Ref<System::String> Caption()
{
    static Ref<System::String> s_Caption = Ref<System::String>(System::String::New("b"));
    return s_Caption;
}

class AutoLayoutButtons : public VeltoEngine::MonoBehaviour
{
public:
    Ref<VeltoEngine::GUISkin> skin;
    Ref<Array<VeltoEngine::LayoutOption>> size;
    int64_t clicks = 0;
    // Makes the same calls in the same order for the layout event and for the repaint: a column,
    // then 20 rows of 10 buttons, with each open matched by a close. Keep it free of conditions
    // that differ between the two events.
    void OnGUI()
    {
        // The skin serves as the mark for both fields: size is filled in the same branch, so a set
        // skin means that the two options are ready.
        if (skin.GetObject() == nullptr)
        {
            skin = PlainSkin();
            size = Array<VeltoEngine::LayoutOption>::New(2);
            (*size)[0] = VeltoEngine::GUIAutoLayout::FixedWidth(kButtonWidth);
            (*size)[1] = VeltoEngine::GUIAutoLayout::FixedHeight(kButtonHeight);
        }
        VeltoEngine::GUI::SetSkin(skin);
        VeltoEngine::GUIAutoLayout::OpenColumn(nullptr);
        for (int32_t row = 0; row < kRows; ++row)
        {
            VeltoEngine::GUIAutoLayout::OpenRow(nullptr);
            for (int32_t column = 0; column < kColumns; ++column)
                clicks += VeltoEngine::GUIAutoLayout::ShowButton(Caption(), size) ? 1 : 0;
            VeltoEngine::GUIAutoLayout::CloseRow();
        }
        VeltoEngine::GUIAutoLayout::CloseColumn();
    }
};

class FixedRectButtons : public VeltoEngine::MonoBehaviour
{
public:
    Ref<VeltoEngine::GUISkin> skin;
    int64_t clicks = 0;
    void OnGUI()
    {
        if (skin.GetObject() == nullptr)
            skin = PlainSkin();
        VeltoEngine::GUI::SetSkin(skin);
        // One content object per event serves the 200 buttons, so the loops do not wrap the
        // caption again.
        Ref<VeltoEngine::GUIContent> content = VeltoEngine::GUIContent::ShareText(Caption());
        for (int32_t row = 0; row < kRows; ++row)
            for (int32_t column = 0; column < kColumns; ++column)
            {
                // Row 2, column 3 gives x = 90 and y = 40. The last button ends at 300 x 400, the
                // same area the automatic layout has to fill.
                const VeltoEngine::Rect rect(kButtonWidth * static_cast<float>(column),
                                             kButtonHeight * static_cast<float>(row), kButtonWidth, kButtonHeight);
                clicks += VeltoEngine::GUI::ShowButton(rect, content, skin->get_button()) ? 1 : 0;
            }
    }
};

// Describes the two classes to the script image: parent, fields and the OnGUI method. The names
// are strings, so they do not follow a rename. clicks is not described and stays a plain native
// member.
void DescribeBenchScripts(ambrel::ImageBuilder& image)
{
    image.Add<AutoLayoutButtons>("", "AutoLayoutButtons",
                                 [](ambrel::ClassBuilder<AutoLayoutButtons>& c)
                                 {
                                     c.Parent<VeltoEngine::MonoBehaviour>()
                                         .Field("skin", &AutoLayoutButtons::skin)
                                         .Field("size", &AutoLayoutButtons::size)
                                         .Method<&AutoLayoutButtons::OnGUI>("OnGUI", ambrel::kMethodPrivate);
                                 });
    image.Add<FixedRectButtons>("", "FixedRectButtons",
                                [](ambrel::ClassBuilder<FixedRectButtons>& c)
                                {
                                    c.Parent<VeltoEngine::MonoBehaviour>()
                                        .Field("skin", &FixedRectButtons::skin)
                                        .Method<&FixedRectButtons::OnGUI>("OnGUI", ambrel::kMethodPrivate);
                                });
}

// The lambda runs during static initialisation, so the extension is added before main runs and
// Prepare sets up the script world.
const bool s_ClassesAdded = []
{
    VeltoEngine::AddVeltoEngineImageExtension(&DescribeBenchScripts);
    return true;
}();

// Has to stay five times kWords, the length of " word", because the caret loop ends at this count.
constexpr int32_t kTextUnits = 10000;
constexpr int32_t kWords = 2000;

// The script world comes first, then the natives, then a screen with a size. The GUI module starts
// last, with the event queue emptied so that no earlier input reaches the first pass.
void Prepare()
{
    EnsureScriptComponentWorld();
    if (!s_ClassesAdded)
        std::abort();
    RegisterIMGUINatives();
    RegisterGUINatives();
    RegisterGUIStyleNatives();
    RegisterApplicationNatives();
    RegisterPreferenceNatives();
    RegisterInputNatives();
    RegisterScriptableObjectNatives();
    RegisterObjectNatives();
    CreateScreenManager();
    GetScreenState().width = 800;
    GetScreenState().height = 600;
    GUIEventQueue::Instance().Clear();
    IMGUIModuleStart();
}

// One host with the component for the case's length.
template <typename T>
struct BenchHost
{
    // Declared before native because that member's initialiser uses the object, and members are
    // initialised in declaration order.
    GameObject* host = NewScriptTestObject("buttons");
    ::MonoBehaviour* native = AddScript<T>(*host);
    // Removes the host when the benchmark function returns, so its buttons are not repainted
    // inside the next benchmark's pass.
    ~BenchHost() { DestroyScriptTestObject(host); }
};

void AutoLayout200Buttons(benchmark::State& state)
{
    BenchHost<AutoLayoutButtons> bench;
    for (auto _ : state)
        RepaintGUIForDisplay(0);
    // The column the layout event measured and placed.
    Ref<VeltoEngine::LayoutCache> cache;
    // The layout is stored under the component's instance ID. A missing entry means there is no
    // layout to check, so the run aborts instead of reporting a time.
    if (!Statics<VeltoEngine::GUILayoutUtility>().storedLayouts->TryGetValue(bench.native->GetInstanceID(), cache))
        std::abort();
    // The column is the first entry of the top level. Its expected size comes from whole-number
    // floats, 10 x 30 and 20 x 20, so an exact comparison works.
    const VeltoEngine::Rect column = cache->topLevel->entries->get_Item(0)->rect;
    if (column.m_Width != kButtonWidth * kColumns || column.m_Height != kButtonHeight * kRows)
        std::abort();
    state.SetItemsProcessed(state.iterations() * kRows * kColumns);
}
BENCHMARK(AutoLayout200Buttons)->Unit(benchmark::kMicrosecond);

void FixedRect200Buttons(benchmark::State& state)
{
    BenchHost<FixedRectButtons> bench;
    for (auto _ : state)
        RepaintGUIForDisplay(0);
    state.SetItemsProcessed(state.iterations() * kRows * kColumns);
}
BENCHMARK(FixedRect200Buttons)->Unit(benchmark::kMicrosecond);

// " word" 2,000 times: 10,000 units, a word ending every 5.
Ref<VeltoEngine::TextFieldEditor> WordsEditor()
{
    std::u16string text;
    for (int32_t i = 0; i < kWords; ++i)
        text += u" word";
    Ref<VeltoEngine::TextFieldEditor> editor = New<VeltoEngine::TextFieldEditor>();
    // A field's control ID (never 0), which does not hold the keyboard.
    editor->controlId = 4242;
    editor->SetText(Ref<System::String>(System::String::NewUtf16(text.data(), static_cast<int32_t>(text.size()))));
    return editor;
}

// Walks the caret from the text's start to its end with the step; the walk
// must take the steps given.
template <void (VeltoEngine::TextFieldEditor::*Step)()>
void WalkCaret(benchmark::State& state, int32_t expectedSteps)
{
    Ref<VeltoEngine::TextFieldEditor> editor = WordsEditor();
    int32_t steps = 0;
    for (auto _ : state)
    {
        editor->CaretTextStart();
        steps = 0;
        // Relies on the step moving the caret forward until it reaches the end; there is no other
        // way out of the loop.
        while (editor->caret < kTextUnits)
        {
            ((*editor).*Step)();
            ++steps;
        }
    }
    // Checks the last iteration's count, as steps restarts at 0 each time. Word steps cover five
    // units on average, so 2,000 of them pass the text that takes 10,000 single steps.
    if (steps != expectedSteps)
        std::abort();
    // Counts units and not steps, so the word and character walks give rates for the same text.
    state.SetItemsProcessed(state.iterations() * kTextUnits);
}

void CaretWordRight10000(benchmark::State& state)
{
    WalkCaret<&VeltoEngine::TextFieldEditor::CaretWordRight>(state, kWords);
}
BENCHMARK(CaretWordRight10000)->Unit(benchmark::kMicrosecond);

void CaretRight10000(benchmark::State& state)
{
    WalkCaret<&VeltoEngine::TextFieldEditor::CaretRight>(state, kTextUnits);
}
BENCHMARK(CaretRight10000)->Unit(benchmark::kMicrosecond);
} // namespace IMGUIScriptBench

int main(int argc, char** argv)
{
    std::vector<BaselineRatio> ratios = {{"AutoLayout200Buttons", "FixedRect200Buttons"},
                                         {"CaretWordRight10000", "CaretRight10000"}};
    return RunBenchmarksWithRatios(argc, argv, std::move(ratios), &IMGUIScriptBench::Prepare);
}
