// Image mesh builds through the shared vertex helper: a nine-sliced
// 200 × 100 image (36 vertices), a tiled 200 × 200 image of 10-unit tiles
// (400 quads), and a full-circle fill at 0.6 (three quarters cut, 12
// vertices), each against a plain four-vertex quad fill of the same helper.
// An outline over a 200-quad mesh (1200 stream vertices become 6000) against
// copying the same stream out of the helper and back. Each side checks its
// vertex count.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "Benchmarks/BaselineRatios.h"
#include "Benchmarks/BenchmarkMain.h"
#include "Runtime/Mono/ScriptWrapper.h"
#include "Runtime/canvas/Canvas.h"
#include "Runtime/canvas/CanvasRenderer.h"
#include "Runtime/graphics/Texture2D.h"
#include "Runtime/objects/Tests/GameObjectTestSupport.h"
#include "Runtime/objects/Tests/ObjectTestEnvironment.h"
#include "Runtime/renderers/Sprite.h"
#include "Scripts/UI/Controls/Image.h"
#include "Scripts/UI/Controls/MeshEffects.h"
#include "Scripts/UI/Controls/VertexHelper.h"
#include "Scripts/UI/Tests/UITestWorld.h"

namespace UIImageBench
{
namespace
{
using namespace VeltoEngine::UI;
using VertexList = System::Collections::Generic::List<VeltoEngine::UIVertex>;

// ::Texture, ::Texture2D and ::Sprite are the engine's own classes, not the script types of the
// same names in VeltoEngine, so the global qualifier matters here.
const TestClassRegistration s_UIImageBenchClasses(
    []
    {
        ::Texture::RegisterClass();
        ::Texture2D::RegisterClass();
        ::Sprite::RegisterClass();
    });

// Kept where the collector looks.
struct UIImageBenchStatics
{
    Ref<Image> nineSlice;
    Ref<Image> tiled;
    Ref<Image> sweep;
    Ref<Outline> outline;
    // One helper serves every case, so whatever a case leaves in it is still there when the next
    // one starts. No case may count on finding it empty.
    Ref<VertexHelper> helper;
    // The 200 quads as a triangle stream, 1200 vertices. The outline and copy cases load it again
    // in each iteration and never write to it themselves.
    Ref<VertexList> source;
    Ref<VertexList> copy;
};
// Filled by PrepareUIImageBench. The cases use these references without a null check, so the
// preparation has to run before any of them.
UIImageBenchStatics s_Bench;
constexpr int32_t kQuads = 200;

// Builds a child of the canvas with a renderer and an Image script showing the sprite. The process
// aborts when the script cannot be added, so no case can time a missing image.
Ref<Image> NewBenchImage(GameObject* canvas, float width, float height, ::Sprite* sprite)
{
    GameObject* object = UITests::NewUIRectObject("Image", canvas, width, height);
    auto* renderer = NewTestObject<UI::CanvasRenderer>();
    object->AddComponentInternal(renderer);
    renderer->OnLoaded(0);
    ::MonoBehaviour* behaviour = AddScript<Image>(*object);
    if (behaviour == nullptr)
        std::abort();
    Ref<Image> image = Ref<Image>::FromObject(behaviour->GetInstance());
    // The setter takes the script-side sprite, so the native one is passed through its script
    // wrapper.
    image->set_sprite(Ref<VeltoEngine::Sprite>(static_cast<VeltoEngine::Sprite*>(ScriptWrapperOf(sprite))));
    return image;
}

::Sprite* NewBenchSprite(::Texture2D* texture, float size, Vector4f border, uint32_t packing)
{
    auto* sprite = NewTestObject<::Sprite>();
    sprite->m_Rect = Rectf(0.0f, 0.0f, size, size);
    sprite->m_Border = border;
    SpriteRenderData& data = sprite->GetRenderData();
    data.texture = texture;
    // The texture rectangle equals the sprite's own rectangle, so no trimmed margin shifts or
    // shrinks the generated quads.
    data.textureRect = sprite->m_Rect;
    data.settingsRaw = packing;
    return sprite;
}

void PrepareUIImageBench()
{
    UITests::EnsureUITestWorld();
    GameObject* canvasObject = UITests::NewUIRectObject("Canvas", nullptr, 400.0f, 400.0f);
    auto* canvas = NewTestObject<UI::Canvas>();
    canvas->SetStoredRenderMode(UI::kRenderModeOverlay);
    canvasObject->AddComponentInternal(canvas);
    canvas->OnLoaded(0);
    auto* texture = NewTestObject<::Texture2D>();
    // 16 × 16 holds the largest sprite rectangle used below. No pixels are written here, because
    // the cases count vertices and draw nothing.
    if (!texture->InitTexture(16, 16, 4, 0, 1, 1))
        std::abort();

    // A border of 4 on each side cuts the 16-pixel sprite into three columns and three rows. That
    // makes 9 quads of 4 vertices, the 36 that NineSliceMesh expects.
    s_Bench.nineSlice = NewBenchImage(canvasObject, 200.0f, 100.0f,
                                      NewBenchSprite(texture, 16.0f, Vector4f(4.0f, 4.0f, 4.0f, 4.0f), 0));
    s_Bench.nineSlice->set_DrawMode(ImageDrawMode::NineSlice);
    // 10-pixel tiles at 100 pixels per unit: 10 units, 20 × 20 in 200 × 200.
    s_Bench.tiled = NewBenchImage(canvasObject, 200.0f, 200.0f,
                                  NewBenchSprite(texture, 10.0f, Vector4f(0.0f, 0.0f, 0.0f, 0.0f), 3));
    s_Bench.tiled->set_DrawMode(ImageDrawMode::Tile);
    s_Bench.sweep = NewBenchImage(canvasObject, 100.0f, 100.0f,
                                  NewBenchSprite(texture, 16.0f, Vector4f(0.0f, 0.0f, 0.0f, 0.0f), 0));
    s_Bench.sweep->set_DrawMode(ImageDrawMode::Fill);
    s_Bench.sweep->set_FillShape(FillShape::Sweep360);
    // 0.6 of a circle is 2.4 quarters: two full ones, a third filled to 0.4 and an empty fourth.
    // Three quads of 4 vertices remain, the 12 that Sweep360Mesh expects.
    s_Bench.sweep->set_FillFraction(0.6f);

    // The outline sits on an object that gets no graphic here. Its case calls ModifyMesh directly
    // with the shared helper instead of going through a graphic's rebuild.
    GameObject* textObject = UITests::NewUIRectObject("Text", canvasObject, 10.0f, 10.0f);
    ::MonoBehaviour* behaviour = AddScript<Outline>(*textObject);
    if (behaviour == nullptr)
        std::abort();
    s_Bench.outline = Ref<Outline>::FromObject(behaviour->GetInstance());
    // 200 glyph quads in a row, as a line of text lays them out.
    s_Bench.helper = New<VertexHelper>();
    const VeltoEngine::Color32 white(255, 255, 255, 255);
    for (int32_t q = 0; q < kQuads; ++q)
    {
        const float x = static_cast<float>(q) * 8.0f;
        // The quad's first index, read before its four vertices are added. For q = 1 it is 4,
        // which gives the triangles 4, 5, 6 and 6, 7, 4; read after the additions it would point
        // past the quad.
        const int32_t n = s_Bench.helper->VertexCount();
        s_Bench.helper->AddVertex(VeltoEngine::Vector3(x, 0.0f, 0.0f), white, VeltoEngine::Vector2(0.0f, 0.0f));
        s_Bench.helper->AddVertex(VeltoEngine::Vector3(x, 10.0f, 0.0f), white, VeltoEngine::Vector2(0.0f, 1.0f));
        s_Bench.helper->AddVertex(VeltoEngine::Vector3(x + 7.0f, 10.0f, 0.0f), white, VeltoEngine::Vector2(1.0f, 1.0f));
        s_Bench.helper->AddVertex(VeltoEngine::Vector3(x + 7.0f, 0.0f, 0.0f), white, VeltoEngine::Vector2(1.0f, 0.0f));
        s_Bench.helper->AddTriangleIndices(n, n + 1, n + 2);
        s_Bench.helper->AddTriangleIndices(n + 2, n + 3, n);
    }
    s_Bench.source = New<VertexList>();
    // Expands the 800 indexed vertices to 6 per quad, 1200 in all. This has to happen here, since
    // the cases overwrite the helper's contents later.
    s_Bench.helper->GetTriangleStream(s_Bench.source);
    // Created once, so the copy case does not time the creation of a list.
    s_Bench.copy = New<VertexList>();
}

// A wrong count marks the case as failed with an error instead of letting it report a time for the
// wrong mesh.
void Check(benchmark::State& state, int32_t vertices, int32_t expected)
{
    if (vertices != expected)
        state.SkipWithError("unexpected vertex count");
}

// Shared body of the three image cases. The expected count is that of a single build however many
// iterations ran, so OnPopulateMesh has to replace the previous mesh; vertices piling up would
// fail the check.
void BuildMesh(benchmark::State& state, Ref<Image> image, int32_t expected)
{
    Ref<VertexHelper> helper = s_Bench.helper;
    for (auto _ : state)
    {
        image->OnPopulateMesh(helper);
        benchmark::DoNotOptimize(helper->VertexCount());
    }
    Check(state, helper->VertexCount(), expected);
}

void NineSliceMesh(benchmark::State& state)
{
    BuildMesh(state, s_Bench.nineSlice, 36);
}
BENCHMARK(NineSliceMesh);

void TiledMesh400Tiles(benchmark::State& state)
{
    // 20 × 20 tiles of 4 vertices each. A change to the image size, the sprite size or the packing
    // value in the preparation changes this number.
    BuildMesh(state, s_Bench.tiled, 1600);
}
BENCHMARK(TiledMesh400Tiles);

void Sweep360Mesh(benchmark::State& state)
{
    BuildMesh(state, s_Bench.sweep, 12);
}
BENCHMARK(Sweep360Mesh);

void PlainQuadFill(benchmark::State& state)
{
    using VeltoEngine::Color32;
    using VeltoEngine::Vector2;
    using VeltoEngine::Vector3;
    Ref<VertexHelper> helper = s_Bench.helper;
    const Color32 white(255, 255, 255, 255);
    for (auto _ : state)
    {
        // Without the clear each iteration would add 4 more vertices, the fixed indices 0 to 3
        // would keep naming the first quad, and the final check for 4 would fail.
        helper->Clear();
        helper->AddVertex(Vector3(0.0f, 0.0f, 0.0f), white, Vector2(0.0f, 0.0f));
        helper->AddVertex(Vector3(0.0f, 100.0f, 0.0f), white, Vector2(0.0f, 1.0f));
        helper->AddVertex(Vector3(100.0f, 100.0f, 0.0f), white, Vector2(1.0f, 1.0f));
        helper->AddVertex(Vector3(100.0f, 0.0f, 0.0f), white, Vector2(1.0f, 0.0f));
        helper->AddTriangleIndices(0, 1, 2);
        helper->AddTriangleIndices(2, 3, 0);
        benchmark::DoNotOptimize(helper->VertexCount());
    }
    Check(state, helper->VertexCount(), 4);
}
BENCHMARK(PlainQuadFill);

void OutlineOn200Quads(benchmark::State& state)
{
    Ref<VertexHelper> helper = s_Bench.helper;
    Ref<Outline> outline = s_Bench.outline;
    for (auto _ : state)
    {
        // The stream is loaded again each time because ModifyMesh changes the helper's mesh in
        // place. Outlining the previous result would multiply the vertices by five once more.
        helper->AddTriangleStream(s_Bench.source);
        outline->ModifyMesh(helper);
        benchmark::DoNotOptimize(helper->VertexCount());
    }
    // 6 stream vertices per quad, times 200 quads, times the 5 copies an outlined mesh consists
    // of: 6000.
    Check(state, helper->VertexCount(), 5 * 6 * kQuads);
}
BENCHMARK(OutlineOn200Quads);

void CopyOf200Quads(benchmark::State& state)
{
    Ref<VertexHelper> helper = s_Bench.helper;
    Ref<VertexList> copy = s_Bench.copy;
    for (auto _ : state)
    {
        // The same load as in the outline case, so the ratio compares the outline's own work with
        // a plain round trip of the stream.
        helper->AddTriangleStream(s_Bench.source);
        helper->GetTriangleStream(copy);
        // Empties the helper before the copy goes back in, so the count checked at the end is that
        // of the copy alone, 6 × 200 = 1200.
        helper->Clear();
        helper->AddTriangleStream(copy);
        benchmark::DoNotOptimize(helper->VertexCount());
    }
    Check(state, helper->VertexCount(), 6 * kQuads);
}
BENCHMARK(CopyOf200Quads);
} // namespace
} // namespace UIImageBench

int main(int argc, char** argv)
{
    // Each pair names a case and the baseline it is measured against. The strings repeat the
    // registered function names, so renaming a case means changing them here too.
    std::vector<BaselineRatio> ratios = {{"NineSliceMesh", "PlainQuadFill"},
                                         {"TiledMesh400Tiles", "PlainQuadFill"},
                                         {"Sweep360Mesh", "PlainQuadFill"},
                                         {"OutlineOn200Quads", "CopyOf200Quads"}};
    return RunBenchmarksWithRatios(argc, argv, std::move(ratios), &UIImageBench::PrepareUIImageBench);
}
