/*
 * Moves texture offsets and mesh UVs over time in components that are independent of one another
 * and share a few local helpers: ScrollFold wraps an offset, GridStep walks a sheet of cells, and
 * two lookups raise when the wanted component is absent. Where a component has an Awake or Start,
 * that method fetches the renderer, material or mesh, and Update then uses the stored reference
 * unchecked, so setup has to come first. The running offset lives in a field of the component, or
 * in the material or mesh itself, which is then read back before it is advanced.
 */
#include "Scripts/Game/Effects/OffsetScrollers.h"

#include <cmath>

#include "Scripts/Game/GameSupport.h"
#include "Scripts/VeltoEngine/Random.h"
#include "Scripts/VeltoEngine/Time.h"

namespace tovanix
{
namespace
{
using VeltoEngine::Vector2;

// Marks state that is rebuilt at run time. It is not serialized, so an instance begins with the
// header's initial values.
constexpr uint32_t kScrollRunTime = ambrel::kFieldPrivate | ambrel::kFieldNotSerialized;

Ref<System::String> ScrollMainTexture()
{
    return Text(kMainTextureProperty);
}

Ref<System::String> ScrollSecondTexture()
{
    return Text(kSecondTextureProperty);
}

// A component beyond 1 loses 1, one below -1 gains 1.
float ScrollFold(float value)
{
    // The limits stay as they are: 1.0 is returned unchanged, 1.25 becomes 0.25 and -1.25 becomes
    // -0.25. One call takes off a single period, so 2.5 gives 1.5.
    if (value > 1.0f)
        return value - 1.0f;
    if (value < -1.0f)
        return value + 1.0f;
    return value;
}

// The axes wrap independently: (1.25, 0.5) gives (0.25, 0.5).
Vector2 ScrollFold(Vector2 value)
{
    return Vector2(ScrollFold(value.x), ScrollFold(value.y));
}

// Raises instead of handing back a missing renderer, so callers can dereference the result at
// once.
Ref<VeltoEngine::Renderer> ScrollRendererOf(VeltoEngine::Component& owner)
{
    Ref<VeltoEngine::Renderer> renderer = owner.GetComponent<VeltoEngine::Renderer>();
    if (!VeltoEngine::Object::Exists(renderer))
        Raise<System::NullReferenceException>("The scroller's object has no renderer");
    return renderer;
}

// The MeshFilter counterpart of ScrollRendererOf; MeshUvScroller::Start relies on it in the same
// way.
Ref<VeltoEngine::MeshFilter> ScrollFilterOf(VeltoEngine::Component& owner)
{
    Ref<VeltoEngine::MeshFilter> filter = owner.GetComponent<VeltoEngine::MeshFilter>();
    if (!VeltoEngine::Object::Exists(filter))
        Raise<System::NullReferenceException>("The scroller's object has no MeshFilter");
    return filter;
}

// The grid walk of both steppers; answers whether it moved this frame.
bool GridStep(float framesPerSecond, int32_t columns, int32_t rows, float& progress, int32_t& column, int32_t& row)
{
    // Progress is measured in cells, not seconds: at 4 cells a second a frame of 0.1 s adds 0.4,
    // so the third frame reaches 1.2 and moves.
    progress += VeltoEngine::Time::get_deltaTime() * framesPerSecond;
    if (progress < 1.0f)
        return false;
    // Taking off 1 instead of resetting keeps the remainder (0.2 of 1.2), which holds the average
    // rate. A call moves one cell at most; what a long frame leaves over is used by the following
    // calls.
    progress -= 1.0f;
    ++column;
    // With 4 columns and 2 rows, (3, 0) is followed by (0, 1), and (3, 1) by (0, 0).
    if (column >= columns)
    {
        column = 0;
        row = row + 1 >= rows ? 0 : row + 1;
    }
    return true;
}
} // namespace

// ---- RandomOffsetFlicker ----

void RandomOffsetFlicker::Start()
{
    // The first wait is drawn even if the component is about to switch itself off, so a later
    // Begin finds a random interval ready.
    interval = VeltoEngine::Random::Range(minInterval, maxInterval);
    set_enabled(!startDisabled);
}

void RandomOffsetFlicker::Update()
{
    elapsed += VeltoEngine::Time::get_deltaTime();
    if (elapsed < interval)
        return;
    // The overshoot is dropped, so each wait is counted from zero.
    elapsed = 0.0f;
    // The interval is drawn before the value. Swapping the two would change what a given random
    // sequence produces.
    interval = VeltoEngine::Random::Range(minInterval, maxInterval);
    const float draw = VeltoEngine::Random::get_value();
    // With a threshold of 0.5 a draw of 0.7 shows (0, 0) and one of 0.3 shows (0.5, 0). Two draws
    // in a row may land on the same side, and then the surface does not change.
    WriteOffset(draw >= threshold ? Vector2(0.0f, 0.0f) : Vector2(0.5f, 0.0f));
}

// Leaves the surface at its resting offset, since no Update follows to correct it. Clearing
// elapsed makes the next Begin wait out a full interval; the interval drawn last is kept.
void RandomOffsetFlicker::Stop()
{
    WriteOffset(Vector2(0.0f, 0.0f));
    elapsed = 0.0f;
    set_enabled(false);
}

void RandomOffsetFlicker::WriteOffset(Vector2 value)
{
    // Writes to the renderer's own material instance, so other objects using the same shared
    // material keep their offset.
    targetRenderer->get_material()->set_mainTextureOffset(value);
}

void RandomOffsetFlicker::DescribeClass(ambrel::ClassBuilder<RandomOffsetFlicker>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(RandomOffsetFlicker, minInterval)
        .VELTO_FIELD(RandomOffsetFlicker, maxInterval)
        .VELTO_FIELD(RandomOffsetFlicker, threshold)
        .VELTO_FIELD(RandomOffsetFlicker, startDisabled)
        .VELTO_FIELD(RandomOffsetFlicker, targetRenderer)
        .VELTO_FIELD(RandomOffsetFlicker, elapsed, kScrollRunTime)
        .VELTO_FIELD(RandomOffsetFlicker, interval, kScrollRunTime)
        .VELTO_METHOD(RandomOffsetFlicker, Begin)
        .VELTO_METHOD(RandomOffsetFlicker, Stop);
}

// ---- TripleOffsetScroller ----

void TripleOffsetScroller::Update()
{
    Ref<System::String> property = ScrollSecondTexture();
    // The first renderer's material holds the running value: it is read back every frame, so an
    // offset set there from elsewhere carries over to the other two layers. The field just records
    // what was last written.
    offset = ScrollFold(first->get_material()->GetTextureOffset(property) + speed * VeltoEngine::Time::get_deltaTime());
    first->get_material()->SetTextureOffset(property, offset);
    third->get_material()->SetTextureOffset(property, offset);
    // The second layer stays a quarter of the texture behind on x. The shift comes after the fold
    // and is not wrapped: an offset of 0.1 gives -0.15 here.
    second->get_material()->SetTextureOffset(property, Vector2(offset.x - 0.25f, offset.y));
}

void TripleOffsetScroller::DescribeClass(ambrel::ClassBuilder<TripleOffsetScroller>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(TripleOffsetScroller, first)
        .VELTO_FIELD(TripleOffsetScroller, second)
        .VELTO_FIELD(TripleOffsetScroller, third)
        .VELTO_FIELD(TripleOffsetScroller, speed)
        .VELTO_FIELD(TripleOffsetScroller, offset, kScrollRunTime);
}

// ---- MaterialUvScroller ----

void UvScrollEntry::DescribeClass(ambrel::ClassBuilder<UvScrollEntry>& c)
{
    // Entries are saved as part of the scroller's array, hence the serializable flag. The material
    // is left out because MaterialUvScroller::Start looks it up.
    c.Flags(ambrel::kTypeAttrSerializable)
        .VELTO_FIELD(UvScrollEntry, scrollMesh)
        .VELTO_FIELD(UvScrollEntry, propertyName)
        .VELTO_FIELD(UvScrollEntry, speed)
        .VELTO_FIELD(UvScrollEntry, materialIndex)
        .VELTO_FIELD(UvScrollEntry, useShared)
        .VELTO_FIELD(UvScrollEntry, secondChannel)
        .VELTO_FIELD(UvScrollEntry, material, kScrollRunTime);
}

// Binds each entry to what it will scroll, so that Update needs no lookups: mesh entries use the
// component's one mesh, the others a material from the renderer's slots.
void MaterialUvScroller::Start()
{
    targetRenderer = GetComponent<VeltoEngine::Renderer>();
    meshFilter = GetComponent<VeltoEngine::MeshFilter>();
    if (!VeltoEngine::Object::Exists(targetRenderer))
        return;
    for (Ref<UvScrollEntry> entry : *entries)
    {
        if (entry->scrollMesh)
        {
            if (VeltoEngine::Object::Exists(meshFilter))
                mesh = meshFilter->get_mesh();
            continue;
        }
        // Scrolling a shared material shows on every renderer that uses it, while an instance
        // moves this object alone. materialIndex is a slot of the returned array and has to lie
        // inside it.
        Ref<Array<VeltoEngine::Material>> materials =
            entry->useShared == 1 ? targetRenderer->get_sharedMaterials() : targetRenderer->get_materials();
        entry->material = (*materials)[entry->materialIndex];
    }
}

void MaterialUvScroller::Update()
{
    const float dt = VeltoEngine::Time::get_deltaTime();
    for (Ref<UvScrollEntry> entry : *entries)
    {
        const Vector2 delta = entry->speed * dt;
        if (!entry->scrollMesh)
        {
            // The material keeps the running offset, so two entries naming the same material and
            // property add their speeds.
            Vector2 value = entry->material->GetTextureOffset(entry->propertyName) + delta;
            // Nothing is wrapped while both axes lie within -1 to 1. Once one leaves, both go
            // through fmod, which keeps the sign and, unlike ScrollFold, removes any number of
            // whole periods: 2.5 becomes 0.5 and -1.25 becomes -0.25.
            if (value.x < -1.0f || value.x > 1.0f || value.y < -1.0f || value.y > 1.0f)
                value = Vector2(std::fmod(value.x, 1.0f), std::fmod(value.y, 1.0f));
            entry->material->SetTextureOffset(entry->propertyName, value);
            continue;
        }
        // For mesh entries the UVs themselves are the running state; the shift adds up in them
        // without wrapping.
        Ref<Array<Vector2>> channel = entry->secondChannel ? mesh->get_uv2() : mesh->get_uv();
        for (Vector2& uv : *channel)
            uv = uv + delta;
        // The setter has to match the channel read above, or one channel's coordinates would
        // overwrite the other's.
        if (entry->secondChannel)
            mesh->set_uv2(channel);
        else
            mesh->set_uv(channel);
        meshFilter->set_mesh(mesh);
    }
}

void MaterialUvScroller::OnDestroy()
{
    if (!VeltoEngine::Object::Exists(targetRenderer) || entries.GetObject() == nullptr)
        return;
    // Frees the material instances taken in Start. A shared material is left alone because other
    // renderers may still use it. The existence test also skips an entry whose material was never
    // bound, or was already destroyed through another entry.
    for (Ref<UvScrollEntry> entry : *entries)
        if (!entry->scrollMesh && entry->useShared == 0 && VeltoEngine::Object::Exists(entry->material))
            VeltoEngine::Object::DestroyImmediateKeepAssets(entry->material);
}

void MaterialUvScroller::DescribeClass(ambrel::ClassBuilder<MaterialUvScroller>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(MaterialUvScroller, entries)
        .VELTO_FIELD(MaterialUvScroller, targetRenderer, kScrollRunTime)
        .VELTO_FIELD(MaterialUvScroller, meshFilter, kScrollRunTime)
        .VELTO_FIELD(MaterialUvScroller, mesh, kScrollRunTime);
}

// ---- SteppedOffsetScroller ----

void SteppedOffsetScroller::Awake()
{
    // The instance is kept in a field so that OnDestroy can destroy the very one Update writes to.
    material = ScrollRendererOf(*this)->get_material();
}

void SteppedOffsetScroller::Start()
{
    // Scrolling continues from the offset the material already has, not from zero.
    offset = ScrollRendererOf(*this)->get_sharedMaterial()->get_mainTextureOffset();
}

void SteppedOffsetScroller::Update()
{
    elapsed += VeltoEngine::Time::get_deltaTime();
    if (elapsed < interval)
        return;
    // The time beyond the interval is dropped, so steps fall on whole frames: with an interval of
    // 0.1 and frames of 0.016 s a step comes every seventh frame, after 0.112 s.
    elapsed = 0.0f;
    // A step is a fixed move, scaled by the game speed rather than by the
    // frame's length.
    offset = offset + step * VeltoEngine::Time::get_timeScale();
    // Subtracting the floor brings each axis into 0 to 1 whatever its sign or size: 2.5 becomes
    // 0.5 and -0.25 becomes 0.75.
    offset = Vector2(offset.x - std::floor(offset.x), offset.y - std::floor(offset.y));
    material->set_mainTextureOffset(offset);
}

void SteppedOffsetScroller::OnDestroy()
{
    // The material is still unset if Awake raised for want of a renderer.
    if (VeltoEngine::Object::Exists(material))
        VeltoEngine::Object::DestroyNoDelay(material);
}

void SteppedOffsetScroller::DescribeClass(ambrel::ClassBuilder<SteppedOffsetScroller>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(SteppedOffsetScroller, interval)
        .VELTO_FIELD(SteppedOffsetScroller, step)
        .VELTO_FIELD(SteppedOffsetScroller, offset, kScrollRunTime)
        .VELTO_FIELD(SteppedOffsetScroller, elapsed, kScrollRunTime)
        .VELTO_FIELD(SteppedOffsetScroller, material, kScrollRunTime);
}

// ---- InvokedOffsetScroller ----

void InvokedOffsetScroller::Start()
{
    offset = ScrollRendererOf(*this)->get_sharedMaterial()->get_mainTextureOffset();
    // The engine finds the step by name, so StepOffset must stay registered in DescribeClass under
    // the name held in kStepMethod. This component has no Update; these timed calls are what moves
    // it.
    InvokeRepeating(Text(kStepMethod), firstDelay, repeatRate);
}

void InvokedOffsetScroller::StepOffset()
{
    // The sum is kept in the field and is not wrapped: from zero, a step of 0.25 gives 1.0 on the
    // fourth call and 1.25 on the fifth.
    offset = offset + step;
    ScrollRendererOf(*this)->get_material()->set_mainTextureOffset(offset);
}

void InvokedOffsetScroller::DescribeClass(ambrel::ClassBuilder<InvokedOffsetScroller>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(InvokedOffsetScroller, firstDelay)
        .VELTO_FIELD(InvokedOffsetScroller, repeatRate)
        .VELTO_FIELD(InvokedOffsetScroller, step)
        .VELTO_FIELD(InvokedOffsetScroller, offset, kScrollRunTime)
        .VELTO_METHOD(InvokedOffsetScroller, StepOffset);
}

// ---- GridOffsetStepper and SharedGridOffsetStepper ----

void GridOffsetStepper::Awake()
{
    // A sheet of 4 columns and 2 rows has cells of (0.25, 0.5). Both counts must be at least 1.
    // The size is worked out once, so changing the counts later alters the walk but not the cell
    // size.
    cellSize = Vector2(1.0f / static_cast<float>(columns), 1.0f / static_cast<float>(rows));
    material = ScrollRendererOf(*this)->get_material();
}

void GridOffsetStepper::Update()
{
    if (!GridStep(framesPerSecond, columns, rows, progress, column, row))
        return;
    // The offset comes from the cell indexes instead of being summed, so no rounding error builds
    // up: column 3, row 1 of a 4 by 2 sheet is (0.75, 0.5). Until the first move the material
    // keeps the offset it came with.
    offset = Vector2(cellSize.x * static_cast<float>(column), cellSize.y * static_cast<float>(row));
    material->set_mainTextureOffset(offset);
}

void GridOffsetStepper::OnDestroy()
{
    if (VeltoEngine::Object::Exists(material))
        VeltoEngine::Object::DestroyNoDelay(material);
}

void GridOffsetStepper::DescribeClass(ambrel::ClassBuilder<GridOffsetStepper>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(GridOffsetStepper, framesPerSecond)
        .VELTO_FIELD(GridOffsetStepper, columns)
        .VELTO_FIELD(GridOffsetStepper, rows)
        .VELTO_FIELD(GridOffsetStepper, offset, kScrollRunTime)
        .VELTO_FIELD(GridOffsetStepper, cellSize, kScrollRunTime)
        .VELTO_FIELD(GridOffsetStepper, progress, kScrollRunTime)
        .VELTO_FIELD(GridOffsetStepper, column, kScrollRunTime)
        .VELTO_FIELD(GridOffsetStepper, row, kScrollRunTime)
        .VELTO_FIELD(GridOffsetStepper, material, kScrollRunTime);
}

// No renderer is needed here: the material is assigned from outside, so there is nothing to fetch
// and nothing to destroy.
void SharedGridOffsetStepper::Awake()
{
    cellSize = Vector2(1.0f / static_cast<float>(columns), 1.0f / static_cast<float>(rows));
}

void SharedGridOffsetStepper::Update()
{
    if (!GridStep(framesPerSecond, columns, rows, progress, column, row))
        return;
    offset = Vector2(cellSize.x * static_cast<float>(column), cellSize.y * static_cast<float>(row));
    // Every renderer using this material changes cell together, and the last offset stays in the
    // material after the component is gone.
    targetMaterial->set_mainTextureOffset(offset);
}

void SharedGridOffsetStepper::DescribeClass(ambrel::ClassBuilder<SharedGridOffsetStepper>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(SharedGridOffsetStepper, framesPerSecond)
        .VELTO_FIELD(SharedGridOffsetStepper, columns)
        .VELTO_FIELD(SharedGridOffsetStepper, rows)
        .VELTO_FIELD(SharedGridOffsetStepper, offset, kScrollRunTime)
        .VELTO_FIELD(SharedGridOffsetStepper, cellSize, kScrollRunTime)
        .VELTO_FIELD(SharedGridOffsetStepper, progress, kScrollRunTime)
        .VELTO_FIELD(SharedGridOffsetStepper, column, kScrollRunTime)
        .VELTO_FIELD(SharedGridOffsetStepper, row, kScrollRunTime)
        .VELTO_FIELD(SharedGridOffsetStepper, targetMaterial);
}

// ---- DualOffsetScroller ----

void DualOffsetScroller::Awake()
{
    material = ScrollRendererOf(*this)->get_material();
    // Asked once here so that Update can leave out the write for a texture the material does not
    // have.
    hasMain = material->HasProperty(ScrollMainTexture());
    hasSecond = material->HasProperty(ScrollSecondTexture());
}

void DualOffsetScroller::Update()
{
    // What is written trails the advance by one frame.
    if (hasMain)
        material->SetTextureOffset(ScrollMainTexture(), mainOffset);
    if (hasSecond)
        material->SetTextureOffset(ScrollSecondTexture(), secondOffset);
    const float dt = VeltoEngine::Time::get_deltaTime();
    // Both offsets start at zero, whatever the material held. With a speed of 1 and frames of 0.1
    // s, the first frame writes 0 and the second 0.1.
    mainOffset = ScrollFold(mainOffset + mainSpeed * dt);
    secondOffset = ScrollFold(secondOffset + secondSpeed * dt);
}

void DualOffsetScroller::OnDestroy()
{
    if (VeltoEngine::Object::Exists(material))
        VeltoEngine::Object::DestroyNoDelay(material);
}

void DualOffsetScroller::DescribeClass(ambrel::ClassBuilder<DualOffsetScroller>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(DualOffsetScroller, mainSpeed)
        .VELTO_FIELD(DualOffsetScroller, secondSpeed)
        .VELTO_FIELD(DualOffsetScroller, mainOffset, kScrollRunTime)
        .VELTO_FIELD(DualOffsetScroller, secondOffset, kScrollRunTime)
        .VELTO_FIELD(DualOffsetScroller, material, kScrollRunTime)
        .VELTO_FIELD(DualOffsetScroller, hasMain, kScrollRunTime)
        .VELTO_FIELD(DualOffsetScroller, hasSecond, kScrollRunTime);
}

// ---- MeshUvScroller ----

void MeshUvScroller::Start()
{
    // The arrays are fetched once and kept. Update writes its own copy of the UVs back, so changes
    // made to the mesh's UVs elsewhere after this point are overwritten.
    mesh = ScrollFilterOf(*this)->get_mesh();
    vertices = mesh->get_vertices();
    uvs = mesh->get_uv();
}

void MeshUvScroller::Update()
{
    const Vector2 delta = speed * VeltoEngine::Time::get_deltaTime();
    // The loop runs over the vertex count, so the UV array needs at least as many elements.
    const int32_t count = vertices->Count();
    for (int32_t i = 0; i < count; ++i)
        (*uvs)[i] = (*uvs)[i] + delta;
    // The shifted array takes effect on the mesh through this call.
    mesh->set_uv(uvs);
}

void MeshUvScroller::DescribeClass(ambrel::ClassBuilder<MeshUvScroller>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(MeshUvScroller, speed)
        .VELTO_FIELD(MeshUvScroller, mesh, kScrollRunTime)
        .VELTO_FIELD(MeshUvScroller, vertices, kScrollRunTime)
        .VELTO_FIELD(MeshUvScroller, uvs, kScrollRunTime);
}

// ---- RandomTexturePicker ----

void RandomTexturePicker::Start()
{
    targetRenderer = GetComponent<VeltoEngine::Renderer>();
    // With a probability of 0.25 a draw of 0.2 goes on to pick a texture, and one of 0.6 leaves
    // the material as it is.
    if (VeltoEngine::Random::get_value() > probability)
        return;
    const int32_t count = textures->Count();
    if (count == 0)
        return;
    // The count is an exclusive bound: three textures give index 0, 1 or 2. A single texture is
    // taken without using up a random number.
    const int32_t index = count == 1 ? 0 : VeltoEngine::Random::RangeInt(0, count);
    targetRenderer->get_material()->set_mainTexture((*textures)[index]);
}

void RandomTexturePicker::DescribeClass(ambrel::ClassBuilder<RandomTexturePicker>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(RandomTexturePicker, textures)
        .VELTO_FIELD(RandomTexturePicker, probability)
        .VELTO_FIELD(RandomTexturePicker, targetRenderer, kScrollRunTime);
}
} // namespace tovanix
