// A UI text's mesh rebuild of 1,000 characters (the layout, the copy into
// canvas units and the quads) against the generator's layout of the same
// text alone, and a populate the generator answers from its cache against
// that layout; 100 characters typed through the input field's key handling
// against appending the same units to a string one by one. Each checks its
// output: the quad count and the typed text.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Benchmarks/BaselineRatios.h"
#include "Benchmarks/BenchmarkMain.h"
#include "Runtime/platform/SystemInformation.h"
#include "Scripts/UI/Controls/InputField.h"
#include "Scripts/UI/Controls/Text.h"
#include "Scripts/UI/EventSystem/EventSystem.h"
#include "Scripts/UI/Tests/UITextTestSupport.h"

namespace UITextBench
{
using namespace VeltoEngine::UI;

// The text test world, opened for the benchmark's set-up.
class BenchWorld : public UITests::UITextTest
{
public:
    // The base fixture asks for a test body; an empty one lets this class be created with plain
    // new, outside any test run.
    void TestBody() override {}
    // No test runner is at work here, so the fixture's set-up has to be called by hand before any
    // of the helpers below is used.
    void Open() { SetUp(); }
    GameObject* Canvas() { return NewCanvasRoot(2000.0f, 400.0f); }
    GameObject* Object(GameObject* parent, float w, float h, const char* name)
    {
        return NewGraphicObject(parent, w, h, name);
    }
    Ref<VeltoEngine::Font> Font() { return NewDynamicFont(); }
    template <typename T>
    Ref<T> AddTo(GameObject& gameObject)
    {
        return Add<T>(gameObject);
    }
    GameObject* Plain(const char* name) { return NewObject(name); }
};

constexpr int32_t kTextLength = 1000;
constexpr int32_t kTyped = 100;

// Filled once by PrepareUITextBench and then shared between the benchmarks, so a benchmark that
// changes an object here must leave it usable for those that run after it.
struct Statics
{
    Ref<Text> text;
    Ref<VertexHelper> helper;
    Ref<VeltoEngine::TextGenerator> generator;
    Ref<System::String> content;
    Ref<InputField> field;
    Ref<VeltoEngine::Event> key;
    Ref<EventSystem> system;
};
Statics s_Bench;
BenchWorld* s_World = nullptr;

void PrepareUITextBench()
{
    s_World = new BenchWorld();
    s_World->Open();
    SetRuntimePlatformForTesting(2); // in-place editing
    s_Bench.system = s_World->AddTo<EventSystem>(*s_World->Plain("system"));
    GameObject* canvas = s_World->Canvas();
    s_Bench.text = s_World->AddTo<Text>(*s_World->Object(canvas, 1900.0f, 380.0f, "text"));
    s_Bench.text->SetFont(s_World->Font());
    std::string content;
    // The letters run from a to z and start over: index 25 gives 'z', 26 gives 'a' again, and the
    // last, 999, gives 'l'. There is no blank or line break among them, which the check for one
    // quad per character relies on.
    for (int32_t i = 0; i < kTextLength; ++i)
        content.push_back(static_cast<char>('a' + i % 26));
    s_Bench.content = System::String::New(content.c_str());
    s_Bench.text->SetContent(s_Bench.content);
    s_Bench.helper = New<VertexHelper>();
    s_Bench.generator = New<VeltoEngine::TextGenerator>();

    GameObject* fieldObject = s_World->Object(canvas, 1900.0f, 30.0f, "field");
    Ref<Text> label = s_World->AddTo<Text>(*s_World->Object(fieldObject, 1900.0f, 30.0f, "label"));
    label->SetFont(s_World->Font());
    s_Bench.field = s_World->AddTo<InputField>(*fieldObject);
    // The field is off while it gets its label, so that enabling it again happens with the label
    // already in place.
    s_Bench.field->set_enabled(false);
    s_Bench.field->set_TextGraphic(label);
    s_Bench.field->set_enabled(true);
    s_Bench.field->ActivateField();
    // Focus is looked at only after one UI frame has run since the activation. Set-up has no
    // benchmark state to report an error through, so an unfocused field ends the process instead
    // of giving a meaningless timing.
    UITests::RunUIFrame();
    if (!s_Bench.field->isFocused)
        std::abort();
    // One event serves for every key press of the typing benchmark. Its character is the same 'x'
    // that the string benchmark appends, so both sides handle equal text.
    s_Bench.key = New<VeltoEngine::Event>();
    s_Bench.key->set_type(4);
    s_Bench.key->set_character(u'x');
}

void TextRebuildOf1000Characters(benchmark::State& state)
{
    for (auto _ : state)
    {
        // String and settings are the same on every pass. Without dropping the cached layout,
        // later passes could be answered from the cache, and the loop would no longer time the
        // layout.
        s_Bench.text->get_MeshGenerator()->Invalidate();
        s_Bench.text->OnPopulateMesh(s_Bench.helper);
        benchmark::DoNotOptimize(s_Bench.helper->VertexCount());
    }
    // Every character a quad, the end cursor none.
    if (s_Bench.helper->VertexCount() != kTextLength * 4)
        state.SkipWithError("the text did not give one quad per character");
    state.SetItemsProcessed(state.iterations() * kTextLength);
}
BENCHMARK(TextRebuildOf1000Characters);

void GeneratorPopulateOf1000Characters(benchmark::State& state)
{
    // Built before the loop, so its cost is not timed. The extents repeat the size of the text's
    // own object, 1900 by 380, to keep this layout comparable with the one inside the mesh
    // rebuild.
    const VeltoEngine::TextGenerationSettings settings =
        s_Bench.text->BuildLayoutSettings(VeltoEngine::Vector2{1900.0f, 380.0f});
    for (auto _ : state)
    {
        s_Bench.generator->Invalidate();
        s_Bench.generator->Populate(s_Bench.content, settings);
        benchmark::DoNotOptimize(s_Bench.generator->VertexList()->Count());
    }
    // The generator's own list also holds the end cursor's quad: (1000 + 1) * 4 = 4004 vertices
    // here, against 4000 in the finished mesh.
    if (s_Bench.generator->VertexList()->Count() != (kTextLength + 1) * 4)
        state.SkipWithError("the generator did not lay out every character");
    state.SetItemsProcessed(state.iterations() * kTextLength);
}
BENCHMARK(GeneratorPopulateOf1000Characters);

// The same request again: the generator answers from its cache (string and
// settings compared), and the vertex list it already fetched stays.
void GeneratorPopulateHittingItsCache(benchmark::State& state)
{
    const VeltoEngine::TextGenerationSettings settings =
        s_Bench.text->BuildLayoutSettings(VeltoEngine::Vector2{1900.0f, 380.0f});
    // The cache is filled before timing starts, so the first timed pass can be a hit like the
    // rest.
    s_Bench.generator->Invalidate();
    s_Bench.generator->Populate(s_Bench.content, settings);
    for (auto _ : state)
    {
        s_Bench.generator->Populate(s_Bench.content, settings);
        benchmark::DoNotOptimize(s_Bench.generator->VertexList()->Count());
    }
    if (s_Bench.generator->VertexList()->Count() != (kTextLength + 1) * 4)
        state.SkipWithError("the cached layout lost characters");
    state.SetItemsProcessed(state.iterations() * kTextLength);
}
BENCHMARK(GeneratorPopulateHittingItsCache);

void HundredTypedCharactersThroughProcessKey(benchmark::State& state)
{
    Ref<System::String> empty = System::String::New("");
    for (auto _ : state)
    {
        // Each pass starts from an empty field; otherwise the text would grow by 100 characters a
        // pass and the length check after the loop would fail. The clearing is part of the
        // measured time.
        s_Bench.field->SetText(empty);
        for (int32_t i = 0; i < kTyped; ++i)
            s_Bench.field->ProcessKey(s_Bench.key);
    }
    if (s_Bench.field->GetText()->Length() != kTyped)
        state.SkipWithError("the field did not take every key");
    state.SetItemsProcessed(state.iterations() * kTyped);
}
BENCHMARK(HundredTypedCharactersThroughProcessKey);

void HundredCharactersAppendedToAString(benchmark::State& state)
{
    // Declared outside the loop so that the last pass's string is still there for the length
    // check.
    Ref<System::String> text;
    for (auto _ : state)
    {
        std::u16string units;
        text = System::String::New("");
        for (int32_t i = 0; i < kTyped; ++i)
        {
            units.push_back(u'x');
            // A new string is made from all units so far after each append, so one pass hands over
            // 1 + 2 + ... + 100 = 5050 units in 100 strings.
            text = System::String::NewUtf16(units.data(), static_cast<int32_t>(units.size()));
        }
        benchmark::DoNotOptimize(text.Get());
    }
    if (text->Length() != kTyped)
        state.SkipWithError("the string did not take every unit");
    state.SetItemsProcessed(state.iterations() * kTyped);
}
BENCHMARK(HundredCharactersAppendedToAString);
} // namespace UITextBench

int main(int argc, char** argv)
{
    // Each pair gives the measured benchmark first and its baseline second. The names are plain
    // strings, so renaming a benchmark function means changing them here too.
    std::vector<BaselineRatio> ratios = {
        {"TextRebuildOf1000Characters", "GeneratorPopulateOf1000Characters"},
        {"GeneratorPopulateHittingItsCache", "GeneratorPopulateOf1000Characters"},
        {"HundredTypedCharactersThroughProcessKey", "HundredCharactersAppendedToAString"}};
    return RunBenchmarksWithRatios(argc, argv, std::move(ratios), &UITextBench::PrepareUITextBench);
}
