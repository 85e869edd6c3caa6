// The immediate-mode GUI's repaint against its floor:
// - Repaint100Labels: one repaint of display 0 through the dispatcher (layout
//   pass and repaint), the clip stack and style drawing of 100 labels by a
//   native listener;
// - Direct100TextMeshes: the same 100 texts' generators asked for with the
//   same settings and drawn straight into the canvas.
// Both draw into one counting canvas (no device work), which must see 100
// texts of the same total width per iteration.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "Benchmarks/BaselineRatios.h"
#include "Benchmarks/BenchmarkMain.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/RecordingGfxDevice.h"
#include "Runtime/IMGUI/GUIStyleDraw.h"
#include "Runtime/IMGUI/IMGUIModule.h"
#include "Runtime/Mono/ModuleRegistry.h"
#include "Runtime/graphics/Texture2D.h"
#include "Runtime/graphics/mesh/Mesh.h"
#include "Runtime/objects/GameObjectClasses.h"
#include "Runtime/objects/Tests/ObjectTestEnvironment.h"
#include "Runtime/textrendering/Font.h"
#include "Runtime/textrendering/TextMeshGenerator.h"
#include "Runtime/textrendering/TextRenderingModule.h"

namespace
{
constexpr int kIMGUIBenchLabels = 100;

const TestClassRegistration s_IMGUIBenchTextures(
    []
    {
        Texture::RegisterClass();
        Texture2D::RegisterClass();
    });
const TestClassRegistration s_IMGUIBenchMeshes(&RegisterMeshClasses);
const TestClassRegistration s_IMGUIBenchGameObjects(&RegisterGameObjectClasses);
const TestClassRegistration s_IMGUIBenchText(&RegisterTextRenderingClasses);

// Counts instead of drawing. Clip and texture calls are ignored, so the totals come from text
// alone, whichever benchmark makes the calls.
class IMGUIBenchCanvas : public GUIStyleCanvas
{
public:
    void SetClipRect(const Rectf&) override {}
    void DrawTexture(const Rectf&, Texture&, const RectOffset&, ColorRGBA32) override {}
    void DrawText(TextRendering::TextMeshGenerator& generator, const Vector2f& position, TextRendering::Font*,
                  ColorRGBA32) override
    {
        ++texts;
        width += generator.GetRect().width;
        // Keeps the position worked out by the caller from being dropped as unused; without it the
        // direct benchmark could lose its anchoring work.
        benchmark::DoNotOptimize(position);
    }

    int64_t texts = 0;
    double width = 0.0;
};

struct IMGUIBenchWorld
{
    IMGUIBenchCanvas canvas;
    GUIStyle style;
    std::vector<GUIContentRecord> labels;
    double expectedWidth = 0.0;
};
IMGUIBenchWorld* s_IMGUIBench = nullptr;

// Rows of 20 points stacked from y = 10: label 3 starts at 70 and label 99 ends at 2010. Both
// benchmarks anchor their text in these rectangles.
Rectf IMGUIBenchLabelRect(int i)
{
    return Rectf(10.0f, 10.0f + 20.0f * static_cast<float>(i), 300.0f, 20.0f);
}

class IMGUIBenchListener : public GUIListener
{
public:
    int32_t GetGUIListenerInstanceID() const override { return 1; }
    bool GetUseGUILayout() const override { return true; }
    OwnerGUIState& GetOwnerGUIState() override { return m_Owner; }
    bool DoGUI(int32_t, int32_t, int32_t display) override { return RunOwnerGUI(display, m_Owner, &Labels, nullptr); }

private:
    // Gets null as its argument and reaches the style and labels through s_IMGUIBench, which must
    // be filled before the listener is registered.
    static GUICodeResult Labels(void*)
    {
        GUIState& state = *GetCurrentGUIState();
        // The layout pass comes here too. It reports completion without drawing, so a label adds
        // to the canvas once per iteration.
        if (state.GetEvent().m_Type != kGUIRepaint)
            return GUICodeResult::kCompleted;
        for (int i = 0; i < kIMGUIBenchLabels; ++i)
            DrawStyle(state, s_IMGUIBench->style, IMGUIBenchLabelRect(i), s_IMGUIBench->labels[size_t(i)], false, false,
                      false, false);
        return GUICodeResult::kCompleted;
    }

    // Lives in the listener, so the same owner state serves successive passes.
    OwnerGUIState m_Owner;
};
IMGUIBenchListener* s_IMGUIBenchListener = nullptr;

// The allocators and the object model come up before the first engine object is made, and the
// listener is added last, when the font, style and labels it draws with are complete.
void IMGUIBenchPrepare()
{
    RecordMainThreadId();
    AllocationManagerInstance().EnsureMainThreadAllocators();
    EnsureObjectModelForTests();
    GetGraphicsCaps().maxTextureSize = 4096;
    auto* device = new RecordingGfxDevice();
    device->m_LogCalls = false;
    SetCurrentGfxDevice(device);
    LoadTextRenderingModule();
    IMGUIModuleStart();
    s_IMGUIBench = new IMGUIBenchWorld();
    SetGUIStyleCanvas(&s_IMGUIBench->canvas);

    // A static font: every character of the labels has an advance of 8.
    auto* font = static_cast<TextRendering::Font*>(
        Object::Produce(TextRendering::Font::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    font->Reset();
    font->m_FontSize = 16;
    font->m_LineSpacing = 20.0f;
    TextRendering::FontCore& core = font->GetCore();
    core.m_Ascent = 12.0f;
    core.m_Descent = -4.0f;
    // Covers each character that "Label 0" to "Label 99" can contain, the space included. A label
    // with a character outside this list would break the width sum, which counts 8 for each one.
    const std::string characters = "Label 0123456789";
    for (char ch : characters)
    {
        TextRendering::CharacterInfo info;
        info.index = static_cast<uint8_t>(ch);
        // Starts at the ascent of 12 and runs 16 down to the descent of -4, so the glyph box fits
        // the line metrics set above.
        info.vert = Rectf(0.0f, 12.0f, 8.0f, -16.0f);
        info.uv = Rectf(0.0f, 0.0f, 0.1f, 0.1f);
        info.advance = 8.0f;
        core.m_CharacterRects.push_back(info);
    }
    // Comes after the character list is complete, so the cache is built with the whole set.
    font->RebuildCharacterCache();
    s_IMGUIBench->style.m_Font.instanceID = font->GetInstanceID();
    s_IMGUIBench->style.m_Alignment = 3;
    for (int i = 0; i < kIMGUIBenchLabels; ++i)
    {
        const std::string text = "Label " + std::to_string(i);
        GUIContentRecord content;
        content.text.assign(text.begin(), text.end());
        s_IMGUIBench->labels.push_back(content);
        // Eight points per character: "Label 7" gives 56 and "Label 42" gives 64, so the ten short
        // and ninety long labels make 6,320 per iteration.
        s_IMGUIBench->expectedWidth += 8.0 * static_cast<double>(text.size());
    }
    s_IMGUIBenchListener = new IMGUIBenchListener();
    AddGUIListener(*s_IMGUIBenchListener);
}

// Compares doubles exactly, which works because the widths are whole multiples of 8 and such sums
// carry no rounding at these sizes. A missing or repeated label changes the count.
void IMGUIBenchCheck(benchmark::State& state, int64_t iterations)
{
    const IMGUIBenchCanvas& canvas = s_IMGUIBench->canvas;
    if (canvas.texts != iterations * kIMGUIBenchLabels ||
        canvas.width != s_IMGUIBench->expectedWidth * static_cast<double>(iterations))
        state.SkipWithError("the labels were not all drawn at their widths");
}

void Repaint100Labels(benchmark::State& state)
{
    // Assigns over the counters instead of making a new canvas, because SetGUIStyleCanvas was
    // given this address. The library may run the function several times, and counts left from an
    // earlier run would fail the check.
    s_IMGUIBench->canvas = IMGUIBenchCanvas();
    int64_t iterations = 0;
    for (auto _ : state)
    {
        RepaintGUIForDisplay(0);
        ++iterations;
    }
    IMGUIBenchCheck(state, iterations);
    state.SetItemsProcessed(iterations * kIMGUIBenchLabels);
}
BENCHMARK(Repaint100Labels)->Unit(benchmark::kMicrosecond);

void Direct100TextMeshes(benchmark::State& state)
{
    s_IMGUIBench->canvas = IMGUIBenchCanvas();
    TextRenderingModule& module = *ModuleRegistry::TextRendering();
    const GUIStyle& style = s_IMGUIBench->style;
    // Resolved once before timing, so the loop measures generators and drawing and not the lookup
    // by instance ID.
    auto* font = static_cast<TextRendering::Font*>(ResolveInstanceID(style.m_Font.instanceID));
    int64_t iterations = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < kIMGUIBenchLabels; ++i)
        {
            const GUIContentRecord& label = s_IMGUIBench->labels[size_t(i)];
            // These arguments have to match what DrawStyle asks for with this style; with other
            // settings the two benchmarks would no longer prepare the same text.
            TextRendering::TextMeshGenerator* generator = module.GetGenerator(
                reinterpret_cast<const uint16_t*>(label.text.data()), static_cast<int32_t>(label.text.size()), font,
                style.m_Alignment, 3, style.m_RichText, true, ColorRGBA32(0, 0, 0, 255), 0, 0.0f, 16.0f, 1.0f, 1.0f, 0);
            s_IMGUIBench->canvas.DrawText(*generator, TextAnchorPosition(*generator, IMGUIBenchLabelRect(i)), font,
                                          ColorRGBA32(0, 0, 0, 255));
        }
        ++iterations;
    }
    IMGUIBenchCheck(state, iterations);
    state.SetItemsProcessed(iterations * kIMGUIBenchLabels);
}
BENCHMARK(Direct100TextMeshes)->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    // Pairs go by function name, which BENCHMARK registers as the benchmark's name, so renaming a
    // function means changing the string here too.
    std::vector<BaselineRatio> ratios = {{"Repaint100Labels", "Direct100TextMeshes"}};
    return RunBenchmarksWithRatios(argc, argv, std::move(ratios), &IMGUIBenchPrepare);
}
