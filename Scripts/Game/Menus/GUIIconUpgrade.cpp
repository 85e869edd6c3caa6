/*
 * Draws an upgrade icon with a progress ring over a tower and removes it when the upgrade ends.
 * SetTower supplies the tower and shows the parts; from then on Update polls the tower each frame
 * and moves the state from watching to leaving to done, without a way back. ProgressRing turns the
 * tower's progress into vertex alphas. The shrink belongs to the ScaleShake, which calls HideAll
 * through a handler that Start hooks up and OnDestroy takes off.
 */
#include "Scripts/Game/Menus/GUIIconUpgrade.h"

#include <string>

#include "Scripts/Game/Combat/Tower.h"
#include "Scripts/Game/Effects/ScaleEffects.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/VeltoEngine/Debug.h"

namespace tovanix
{
namespace
{
constexpr const char* kIconNoChildren = "GUIIconUpgrade: the icon has no parts";
constexpr uint32_t kIconRunTime = ambrel::kFieldPrivate | ambrel::kFieldNotSerialized;
} // namespace

// ---- ProgressRing ----

void ProgressRing::Start()
{
    // A mesh that is already set means a caller ran Init before this; running it again would
    // darken a ring that has been given a value.
    if (mesh.GetObject() == nullptr)
        Init();
}

void ProgressRing::Init()
{
    if (meshFilter.GetObject() == nullptr)
        meshFilter = get_gameObject()->GetComponent<VeltoEngine::MeshFilter>();
    if (!VeltoEngine::Object::Exists(meshFilter))
        return;
    mesh = meshFilter->get_mesh();
    if (!VeltoEngine::Object::Exists(mesh))
        return;
    colours = mesh->get_colors();
    // A mesh without a colour channel gets one colour per vertex.
    const int32_t vertexCount = mesh->get_vertices()->Count();
    if (colours->Count() != vertexCount)
        colours = Array<VeltoEngine::Color>::New(vertexCount);
    // With 40 vertices half is 20, and vertex 0 is paired with vertex 20. With an odd count such
    // as 41, the last vertex has no partner and keeps alpha 0.
    half = colours->Count() / 2;
    for (int32_t i = 0; i < colours->Count(); ++i)
        (*colours)[i] = VeltoEngine::Color(1.0f, 1.0f, 1.0f, 0.0f);
    mesh->set_colors(colours);
}

void ProgressRing::SetValue(float v)
{
    // The value is stored even when there is no mesh to draw it on, so GetValue reports it. Init
    // does not replay it: the ring lights up at the next SetValue.
    value = v;
    if (colours.GetObject() == nullptr || !VeltoEngine::Object::Exists(mesh))
        return;
    // With half 20 and v 0.5, lit is 10: vertex 0 gets alpha 10, vertex 9 gets 1, vertex 10 gets 0
    // and vertex 19 gets -9. Values outside 0 to 1 are not clipped.
    const float lit = static_cast<float>(half) * v;
    for (int32_t i = 0; i < half; ++i)
    {
        const float alpha = lit - static_cast<float>(i);
        (*colours)[i].a = alpha;
        (*colours)[i + half].a = alpha;
    }
    mesh->set_colors(colours);
}

void ProgressRing::DescribeClass(ambrel::ClassBuilder<ProgressRing>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(ProgressRing, mesh, kIconRunTime)
        .VELTO_FIELD(ProgressRing, colours, kIconRunTime)
        .VELTO_FIELD(ProgressRing, meshFilter, kIconRunTime)
        .VELTO_FIELD(ProgressRing, value, kIconRunTime)
        .VELTO_FIELD(ProgressRing, half, kIconRunTime)
        .VELTO_METHOD(ProgressRing, GetValue)
        .VELTO_METHOD(ProgressRing, SetValue);
}

// ---- GUIIconUpgrade ----

namespace
{
void IconSetRenderer(Ref<VeltoEngine::Renderer> renderer, bool on)
{
    if (VeltoEngine::Object::Exists(renderer))
        renderer->set_enabled(on);
}
bool IconRendererOn(Ref<VeltoEngine::Renderer> renderer)
{
    // A missing renderer counts as off, which ShowCost relies on to choose between the icon and
    // the frame.
    return VeltoEngine::Object::Exists(renderer) && renderer->get_enabled();
}
} // namespace

void GUIIconUpgrade::Start()
{
    // This is only reported; the rest of the start-up still runs.
    if (get_transform()->get_childCount() == 0)
        VeltoEngine::Debug::LogAsMessageWithContext(Ref<System::Object>(Text(kIconNoChildren)), Ref<Object>(this));
    FindCostParts();
    if (VeltoEngine::Object::Exists(ring))
        ring->set_enabled(false);
    // If SetTower ran before Start, the next Update turns the icon and the ring on again through
    // ShowUpgrading while the tower is upgrading. The cost is not touched here.
    IconSetRenderer(iconRenderer, false);
    IconSetRenderer(frameRenderer, false);
    IconSetRenderer(ringRenderer, false);
    // The null test keeps a second handler from being added. The delegate is kept in a field so
    // that OnDestroy can remove the same one.
    if (VeltoEngine::Object::Exists(shake) && hiddenHandler.GetObject() == nullptr)
    {
        hiddenHandler = System::Action<>::Create<&GUIIconUpgrade::HideAll>(Ref<GUIIconUpgrade>(this));
        shake->onHidden = System::Delegate::Combine(shake->onHidden, hiddenHandler);
    }
}

void GUIIconUpgrade::FindCostParts()
{
    if (!VeltoEngine::Object::Exists(costObject))
        return;
    // Parts found earlier are kept, so calling this from both Start and ShowCost looks up only
    // what is still null.
    if (costText.GetObject() == nullptr)
        costText = costObject->GetComponent<VeltoEngine::TextMesh>();
    if (costRenderer.GetObject() == nullptr)
        costRenderer = costObject->GetComponent<VeltoEngine::Renderer>();
}

void GUIIconUpgrade::OnDestroy()
{
    // Without this the shake could still call HideAll on a destroyed icon. The shake itself may
    // have gone first, hence the test.
    if (hiddenHandler.GetObject() != nullptr && VeltoEngine::Object::Exists(shake))
        shake->onHidden = System::Delegate::Remove(shake->onHidden, hiddenHandler);
    hiddenHandler = nullptr;
}

void GUIIconUpgrade::Update()
{
    if (state == kIconDone)
        return;
    // This comes before the state tests, so a tower lost during the shrink ends the icon as well.
    // An icon that has not been given a tower by its first Update is destroyed here too, so
    // SetTower must come before that.
    if (!VeltoEngine::Object::Exists(tower))
    {
        // A sold or destroyed tower takes its icon at once, without the shrink.
        Object::Destroy(get_gameObject(), 0.0f);
        state = kIconDone;
        return;
    }
    if (state == kIconWatching)
    {
        // Any other tower state counts as the end of the upgrade, whether it was finished or
        // broken off.
        if (tower->GetState() == TowerUpgrading)
        {
            ShowUpgrading();
        }
        else
        {
            Leave();
            state = kIconLeaving;
        }
        return;
    }
    // Leave was called in an earlier frame, so the shake has had its Hide call before its state is
    // read. An icon without a shake goes at the first Update after leaving.
    if (state == kIconLeaving && (!VeltoEngine::Object::Exists(shake) || shake->get_State() == kShakeIdle))
    {
        Object::Destroy(get_gameObject(), 0.0f);
        state = kIconDone;
    }
}

void GUIIconUpgrade::SetTower(Ref<Tower> t)
{
    // The tower is stored first because both calls below read its cost and progress.
    tower = t;
    ShowCost();
    ShowUpgrading();
}

void GUIIconUpgrade::ShowCost()
{
    // The upgrade button hands a new icon its tower before the icon's own
    // start-up has run: the cost's parts are found here as well.
    FindCostParts();
    IconSetRenderer(iconRenderer, true);
    // The frame stands in where there is no icon renderer, and the cost goes with the icon. With
    // an icon present, icon and cost are on and the frame is off; without one, only the frame is
    // on.
    IconSetRenderer(frameRenderer, !IconRendererOn(iconRenderer));
    IconSetRenderer(costRenderer, IconRendererOn(iconRenderer));
    if (VeltoEngine::Object::Exists(costText) && VeltoEngine::Object::Exists(tower))
        costText->set_text(Text(std::to_string(tower->GetNextLevelCost())));
}

void GUIIconUpgrade::ShowUpgrading()
{
    IconSetRenderer(iconRenderer, true);
    IconSetRenderer(ringRenderer, true);
    if (VeltoEngine::Object::Exists(ring))
    {
        ring->set_enabled(true);
        if (VeltoEngine::Object::Exists(tower))
            ring->SetValue(tower->GetUpgradeProgress());
    }
}

void GUIIconUpgrade::Leave()
{
    if (!VeltoEngine::Object::Exists(shake))
        return;
    shake->set_enabled(true);
    shake->Hide();
}

void GUIIconUpgrade::HideAll()
{
    // Only drawing and the ring component are switched off. The object and its state stay until
    // Update sees the idle shake and destroys the icon.
    IconSetRenderer(iconRenderer, false);
    IconSetRenderer(frameRenderer, false);
    IconSetRenderer(costRenderer, false);
    IconSetRenderer(ringRenderer, false);
    if (VeltoEngine::Object::Exists(ring))
        ring->set_enabled(false);
}

void GUIIconUpgrade::PlaySound()
{
    if (VeltoEngine::Object::Exists(sound))
        sound->PlayNow();
}

void GUIIconUpgrade::RestartShake()
{
    if (VeltoEngine::Object::Exists(shake))
        shake->Show();
}

void GUIIconUpgrade::DescribeClass(ambrel::ClassBuilder<GUIIconUpgrade>& c)
{
    // Fields without flags are serialized and can be set in the scene; those with kIconRunTime are
    // filled while the game runs.
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(GUIIconUpgrade, shake)
        .VELTO_FIELD(GUIIconUpgrade, costObject)
        .VELTO_FIELD(GUIIconUpgrade, iconRenderer)
        .VELTO_FIELD(GUIIconUpgrade, frameRenderer)
        .VELTO_FIELD(GUIIconUpgrade, ringRenderer)
        .VELTO_FIELD(GUIIconUpgrade, ring)
        .VELTO_FIELD(GUIIconUpgrade, sound)
        .VELTO_FIELD(GUIIconUpgrade, costText, kIconRunTime)
        .VELTO_FIELD(GUIIconUpgrade, costRenderer, kIconRunTime)
        .VELTO_FIELD(GUIIconUpgrade, tower, kIconRunTime)
        .VELTO_FIELD(GUIIconUpgrade, state, kIconRunTime)
        .VELTO_FIELD(GUIIconUpgrade, hiddenHandler, kIconRunTime)
        .VELTO_METHOD(GUIIconUpgrade, SetTower)
        .VELTO_METHOD(GUIIconUpgrade, ShowCost)
        .VELTO_METHOD(GUIIconUpgrade, ShowUpgrading)
        .VELTO_METHOD(GUIIconUpgrade, Leave)
        .VELTO_METHOD(GUIIconUpgrade, HideAll)
        .VELTO_METHOD(GUIIconUpgrade, PlaySound)
        .VELTO_METHOD(GUIIconUpgrade, RestartShake)
        .VELTO_METHOD(GUIIconUpgrade, OnShakeStep)
        .VELTO_METHOD(GUIIconUpgrade, OnShakeLoop);
}
} // namespace tovanix
