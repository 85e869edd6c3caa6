/*
 * Drives one buyable tower button: its price, its locked look, the purchase and its pop animation.
 * Setup collects the parts and measures the face once, and the methods that redraw the face call
 * it first, so they work even before Start. Update compares the money with the price and swaps the
 * face for the lock; OnTap spends the money and tells the research and the tower menu. When the
 * shake reports that it has hidden, ResetFace restores the face and switches the object off.
 */
#include "Scripts/Game/Menus/TowerBuyItem.h"

#include <string>

#include "Scripts/Game/Combat/TowerResearch.h"
#include "Scripts/Game/Effects/GuiQuads.h"
#include "Scripts/Game/Effects/ScaleEffects.h"
#include "Scripts/Game/Flow/GameStatus.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/Game/Menus/GUIMenuTowerSelect.h"
#include "Scripts/VeltoEngine/Debug.h"

namespace tovanix
{
namespace
{
constexpr uint32_t kBuyItemRunTime = ambrel::kFieldPrivate | ambrel::kFieldNotSerialized;
constexpr const char* kNoResearchItem = "TowerBuyItem: no research item for the key of ";

// Exact comparison, meant for corners copied from a stored value rather than for nearly equal
// ones.
bool BuyItemSameCorner(VeltoEngine::Vector2 a, VeltoEngine::Vector2 b)
{
    return a.x == b.x && a.y == b.y;
}
} // namespace

void TowerBuyItem::Start()
{
    Setup();
}

// Takes the handler off the shake, which would otherwise keep calling into a destroyed item. The
// shake may already be gone, hence the check.
void TowerBuyItem::OnDestroy()
{
    if (hiddenHandler.GetObject() != nullptr && VeltoEngine::Object::Exists(shake))
        shake->onHidden = System::Delegate::Remove(shake->onHidden, hiddenHandler);
    hiddenHandler = nullptr;
}

// Searches direct children only; the first one with the name wins, and null means there is none.
Ref<VeltoEngine::GameObject> TowerBuyItem::FindChild(const char* name)
{
    Ref<VeltoEngine::Transform> own = get_transform();
    const int32_t count = own->get_childCount();
    for (int32_t i = 0; i < count; ++i)
    {
        Ref<VeltoEngine::Transform> child = own->GetChild(i);
        if (Utf8(child->get_name()) == name)
            return child->get_gameObject();
    }
    return nullptr;
}

void TowerBuyItem::Setup()
{
    // The work is done once. A part that is missing on the first call is not looked for again, so
    // the children must be in place by then.
    if (setUp)
        return;
    setUp = true;
    if (shake.GetObject() == nullptr)
        shake = As<ScaleShake>(get_gameObject()->GetComponentInChildren(TypeOf<ScaleShake>(), true));
    if (faceRenderer.GetObject() == nullptr)
        faceRenderer = get_gameObject()->GetComponent<VeltoEngine::Renderer>();
    if (face.GetObject() == nullptr)
        face = get_gameObject()->GetComponent<FastGUITextureC>();
    if (VeltoEngine::Object::Exists(face))
    {
        // The resting corners are the reference for SetFill and ResetFace, so they must be read
        // before anything alters the face.
        restStart = face->uvMin;
        restEnd = face->uvMax;
        const VeltoEngine::Vector2 size(face->uvMax.x - face->uvMin.x, face->uvMax.y - face->uvMin.y);
        sizeX = size.x;
        // Split divides the face into a part that always shows and a part that fills. With split
        // 0.25, a texture height of 0.4 gives 0.1 and 0.3, and a face height of 80 gives 20 and
        // 60.
        fillBaseY = size.y * split;
        fillSpanY = size.y * (1.0f - split);
        const float h = face->size.y;
        heightBase = h * split;
        heightSpan = h * (1.0f - split);
    }
    if (lockObject.GetObject() == nullptr)
        lockObject = FindChild(kLockChild);
    if (priceObject.GetObject() == nullptr)
        priceObject = FindChild(kPriceChild);
    if (lockFace.GetObject() == nullptr && VeltoEngine::Object::Exists(lockObject))
        lockFace = lockObject->GetComponent<FastGUITextureC>();
    if (priceText.GetObject() == nullptr && VeltoEngine::Object::Exists(priceObject))
        priceText = priceObject->GetComponent<VeltoEngine::TextMesh>();
    if (VeltoEngine::Object::Exists(shake) && hiddenHandler.GetObject() == nullptr)
    {
        // The delegate is kept because OnDestroy needs the same one to remove it; the null test
        // above prevents a second subscription.
        hiddenHandler = System::Action<>::Create<&TowerBuyItem::ResetFace>(Ref<TowerBuyItem>(this));
        shake->onHidden = System::Delegate::Combine(shake->onHidden, hiddenHandler);
    }
}

void TowerBuyItem::UpdatePrice()
{
    Ref<TowerResearch> research = TowerResearch::get_Instance();
    Ref<TowerResearchItem> item =
        VeltoEngine::Object::Exists(research) ? research->FindAvailableItem(key) : Ref<TowerResearchItem>();
    if (item.GetObject() == nullptr)
    {
        // The price stays as it was rather than reading through a missing item.
        VeltoEngine::Debug::LogAsErrorWithContext(
            Ref<System::Object>(Text(kNoResearchItem + Utf8(get_gameObject()->get_name()))), Ref<Object>(this));
        return;
    }
    price = item->price;
    // The cast drops any fraction in the label only: 149.5 shows as 149, while purchases still
    // compare and charge 149.5.
    if (VeltoEngine::Object::Exists(priceText))
        priceText->set_text(Text(std::to_string(static_cast<int32_t>(price))));
}

void TowerBuyItem::Update()
{
    if (bought)
        return;
    Ref<GameStatus> status = GameStatus::get_Instance();
    if (!VeltoEngine::Object::Exists(status) || !VeltoEngine::Object::Exists(faceRenderer))
        return;
    const float money = status->GetMoney();
    // The renderer's enabled state doubles as the memory of whether the item was affordable, so
    // the lock is switched only when that changes. Money equal to the price is enough: at a price
    // of 100, 99 locks and 100 unlocks.
    const bool faceOn = faceRenderer->get_enabled();
    if (money < price && faceOn)
    {
        faceRenderer->set_enabled(false);
        if (VeltoEngine::Object::Exists(lockObject))
            lockObject->SetActive(true);
    }
    else if (money >= price && !faceOn)
    {
        faceRenderer->set_enabled(true);
        if (VeltoEngine::Object::Exists(lockObject))
            lockObject->SetActive(false);
    }
}

void TowerBuyItem::OnTap()
{
    if (bought)
        return;
    Ref<GameStatus> status = GameStatus::get_Instance();
    if (!VeltoEngine::Object::Exists(status) || status->GetMoney() < price)
        return;
    // Accepts a tap only when the item is fully shown, so one made while it pops in or out costs
    // nothing.
    if (!VeltoEngine::Object::Exists(shake) || shake->get_State() != kShakeShown)
        return;
    status->SetMoney(status->GetMoney() - price);
    // Set before the others are told, so a further tap is refused and Update stops changing the
    // face until ResetItem clears it.
    bought = true;
    Ref<TowerBuyItem> self(this);
    if (TowerResearch::HasLiveInstance())
        TowerResearch::get_Instance()->OnBought(self);
    if (GUIMenuTowerSelect::HasLiveInstance())
        GUIMenuTowerSelect::get_Instance()->Hide();
}

// Shows the fixed part plus the share x of the rest, cutting texture and height by the same
// proportion so the picture is not stretched. With corners at 0.2 and 0.6, split 0.25 and height
// 80, x = 0.5 gives a lower corner of 0.6 - 0.1 - 0.15 = 0.35 and a height of 50; x = 1 gives the
// full face. The value is used as passed, without clamping.
void TowerBuyItem::SetFill(float x)
{
    Setup();
    if (!VeltoEngine::Object::Exists(face))
        return;
    face->uvMin.y = restEnd.y - fillBaseY - fillSpanY * x;
    face->size.y = heightBase + heightSpan * x;
    face->Build();
}

void TowerBuyItem::ShowProgressMode()
{
    Setup();
    // The face and the lock's quad change anchor together so that they stay aligned; either may be
    // missing.
    for (Ref<FastGUITextureC> quad : {face, lockFace})
        if (VeltoEngine::Object::Exists(quad))
        {
            quad->anchor = kAnchorProgress;
            quad->Build();
        }
}

void TowerBuyItem::ShowHidingMode()
{
    Setup();
    for (Ref<FastGUITextureC> quad : {face, lockFace})
        if (VeltoEngine::Object::Exists(quad))
        {
            quad->anchor = kAnchorCentred;
            quad->Build();
        }
}

// Changes the texture corners only. The height and the stored resting corners stay as they were,
// so ResetFace can undo this.
void TowerBuyItem::SetFaceCorners(float startX, float startY, float endX, float endY)
{
    Setup();
    if (!VeltoEngine::Object::Exists(face))
        return;
    face->uvMin = VeltoEngine::Vector2(startX, startY);
    face->uvMax = VeltoEngine::Vector2(endX, endY);
    face->Build();
}

void TowerBuyItem::ResetFace()
{
    Setup();
    // A face in progress mode whose first corner is at rest keeps its anchor and size; any other
    // state is put back to the centred, full-height face.
    if (VeltoEngine::Object::Exists(face) &&
        !(face->anchor == kAnchorProgress && BuyItemSameCorner(face->uvMin, restStart)))
    {
        face->anchor = kAnchorCentred;
        face->uvMin = restStart;
        face->uvMax = restEnd;
        face->size.y = heightBase + heightSpan;
        face->Build();
        if (VeltoEngine::Object::Exists(lockFace))
        {
            lockFace->anchor = kAnchorCentred;
            lockFace->Build();
        }
    }
    if (VeltoEngine::Object::Exists(faceRenderer))
        faceRenderer->set_enabled(true);
    // Switching the object off comes last, after its parts have been restored for the next
    // showing.
    get_gameObject()->SetActive(false);
}

void TowerBuyItem::PopIn()
{
    if (VeltoEngine::Object::Exists(shake))
        shake->Show();
}

void TowerBuyItem::PopOut()
{
    if (VeltoEngine::Object::Exists(shake))
        shake->Hide();
}

// Makes the item buyable again and starts hiding it. The face itself is restored later, when the
// shake reports hidden and ResetFace runs.
void TowerBuyItem::ResetItem()
{
    bought = false;
    PopOut();
}

// True while growing, shaking or shrinking; a missing shake counts as at rest.
bool TowerBuyItem::IsAnimating()
{
    if (!VeltoEngine::Object::Exists(shake))
        return false;
    const int32_t state = shake->get_State();
    return state == kShakeGrowing || state == kShakeShaking || state == kShakeShrinking;
}

void TowerBuyItem::DescribeClass(ambrel::ClassBuilder<TowerBuyItem>& c)
{
    // Only key and split are left without the run-time flags, since they are set per item in the
    // scene; Setup derives its fill measures from split.
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(TowerBuyItem, key)
        .VELTO_FIELD(TowerBuyItem, shake, kBuyItemRunTime)
        .VELTO_FIELD(TowerBuyItem, face, kBuyItemRunTime)
        .VELTO_FIELD(TowerBuyItem, bought, kBuyItemRunTime)
        .VELTO_FIELD(TowerBuyItem, sizeX, kBuyItemRunTime)
        .VELTO_FIELD(TowerBuyItem, fillBaseY, kBuyItemRunTime)
        .VELTO_FIELD(TowerBuyItem, fillSpanY, kBuyItemRunTime)
        .VELTO_FIELD(TowerBuyItem, heightBase, kBuyItemRunTime)
        .VELTO_FIELD(TowerBuyItem, heightSpan, kBuyItemRunTime)
        .VELTO_FIELD(TowerBuyItem, restStart, kBuyItemRunTime)
        .VELTO_FIELD(TowerBuyItem, restEnd, kBuyItemRunTime)
        .VELTO_FIELD(TowerBuyItem, faceRenderer, kBuyItemRunTime)
        .VELTO_FIELD(TowerBuyItem, price, kBuyItemRunTime)
        .VELTO_FIELD(TowerBuyItem, lockFace, kBuyItemRunTime)
        .VELTO_FIELD(TowerBuyItem, lockObject, kBuyItemRunTime)
        .VELTO_FIELD(TowerBuyItem, priceObject, kBuyItemRunTime)
        .VELTO_FIELD(TowerBuyItem, split)
        .VELTO_FIELD(TowerBuyItem, priceText, kBuyItemRunTime)
        .VELTO_FIELD(TowerBuyItem, hiddenHandler, kBuyItemRunTime)
        .VELTO_FIELD(TowerBuyItem, setUp, kBuyItemRunTime)
        .VELTO_METHOD(TowerBuyItem, GetLockObject)
        .VELTO_METHOD(TowerBuyItem, GetPriceObject)
        .VELTO_METHOD(TowerBuyItem, IsBought)
        .VELTO_METHOD(TowerBuyItem, SetBought)
        .VELTO_METHOD(TowerBuyItem, GetShake)
        .VELTO_METHOD(TowerBuyItem, UpdatePrice)
        .VELTO_METHOD(TowerBuyItem, OnTap)
        .VELTO_METHOD(TowerBuyItem, Press)
        .VELTO_METHOD(TowerBuyItem, SetFill)
        .VELTO_METHOD(TowerBuyItem, ShowProgressMode)
        .VELTO_METHOD(TowerBuyItem, ShowHidingMode)
        .VELTO_METHOD(TowerBuyItem, SetFaceCorners)
        .VELTO_METHOD(TowerBuyItem, ResetFace)
        .VELTO_METHOD(TowerBuyItem, PopIn)
        .VELTO_METHOD(TowerBuyItem, PopOut)
        .VELTO_METHOD(TowerBuyItem, ResetItem);
}
} // namespace tovanix
