/*
 * Runs a drop-down control: a caption for the chosen option and, while open, a list cloned from a
 * template. OpenList prepares the template if needed, clones it, adds an item per option, sizes
 * and places everything, then lays an invisible blocker beneath the list. Choosing an item or
 * clicking the blocker ends in CloseList, which fades the list and leaves its destruction to a
 * delayed coroutine. These steps share listObject, which also marks the control as open, and
 * items, blocker and templateReady. Setting the selected index refreshes the caption and raises
 * the change event.
 */
#include "Scripts/UI/Controls/Dropdown.h"

#include <string>

#include "Scripts/UI/Controls/Button.h"
#include "Scripts/UI/Controls/Image.h"
#include "Scripts/UI/Controls/RecyclePool.h"
#include "Scripts/UI/Controls/Text.h"
#include "Scripts/UI/Controls/Toggle.h"
#include "Scripts/UI/EventSystem/EventSystem.h"
#include "Scripts/UI/EventSystem/GraphicRaycaster.h"
#include "Scripts/VeltoEngine/Application.h"
#include "Scripts/VeltoEngine/AttributeHelperEngine.h"
#include "Scripts/VeltoEngine/Canvas.h"
#include "Scripts/VeltoEngine/Debug.h"
#include "Scripts/VeltoEngine/GameObject.h"
#include "Scripts/VeltoEngine/MarkerAttributes.h"
#include "Scripts/VeltoEngine/Mathf.h"
#include "Scripts/VeltoEngine/PollingYieldInstruction.h"
#include "Scripts/VeltoEngine/RectTransformUtility.h"
#include "Scripts/VeltoEngine/SerializeField.h"

namespace VeltoEngine::UI
{
namespace
{
// Counts a destroyed object as null as well. Where only a missing reference or plain identity
// matters, the code compares GetObject() instead.
bool DropdownIsNull(Ref<VeltoEngine::Object> object)
{
    return VeltoEngine::Object::AreEqual(object, nullptr);
}

// Lets PrepareTemplate work on a template that already carries the component, without adding a
// second one.
template <typename T>
Ref<T> GetOrAddComponent(Ref<GameObject> owner)
{
    Ref<T> found = owner->GetComponent<T>();
    if (!DropdownIsNull(found))
        return found;
    return owner->AddComponent<T>();
}

// Axis 0 is x and any other value y, so that OpenList can test both directions in one loop; z is
// ignored.
float DropdownAxis(Vector3 v, int32_t axis)
{
    return axis == 0 ? v.x : v.y;
}

float DropdownAxis(Vector2 v, int32_t axis)
{
    return axis == 0 ? v.x : v.y;
}

// The sprite setter stores only a different sprite; the image shows only
// while it has one.
void DropdownShowSprite(Ref<Image> image, Ref<Sprite> sprite)
{
    // The sprite is stored first, because the enabled flag is then read from what the image really
    // holds.
    image->set_sprite(sprite);
    image->set_enabled(!DropdownIsNull(image->get_sprite()));
}
} // namespace

void DropdownOption::DescribeClass(ambrel::ClassBuilder<DropdownOption>& c)
{
    using CtorNone = void (DropdownOption::*)();
    using CtorText = void (DropdownOption::*)(Ref<System::String>);
    using CtorImage = void (DropdownOption::*)(Ref<Sprite>);
    // Ctor has three overloads, so each needs a cast to say which one is meant; the plain member
    // address would be ambiguous.
    c.Flags(ambrel::kTypeAttrSerializable)
        .Field("m_Text", &DropdownOption::text, ambrel::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_Image", &DropdownOption::image, ambrel::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Constructor<static_cast<CtorNone>(&DropdownOption::Ctor)>()
        .Constructor<static_cast<CtorText>(&DropdownOption::Ctor)>()
        .Constructor<static_cast<CtorImage>(&DropdownOption::Ctor)>()
        .Method<&DropdownOption::get_text>("get_text")
        .Method<&DropdownOption::set_text>("set_text")
        .Method<&DropdownOption::get_image>("get_image")
        .Method<&DropdownOption::set_image>("set_image");
}

void DropdownOptionList::DescribeClass(ambrel::ClassBuilder<DropdownOptionList>& c)
{
    c.Flags(ambrel::kTypeAttrSerializable)
        .Field("m_Entries", &DropdownOptionList::entries, ambrel::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Constructor<&DropdownOptionList::Ctor>()
        .Method<&DropdownOptionList::get_entries>("get_entries")
        .Method<&DropdownOptionList::set_entries>("set_entries");
}

void DropdownValueEvent::DescribeClass(ambrel::ClassBuilder<DropdownValueEvent>& c)
{
    c.Parent<Events::VeltoEvent<int32_t>>()
        .Flags(ambrel::kTypeAttrSerializable)
        .Constructor<&DropdownValueEvent::Ctor>();
}

// ---- DropdownListItem ----

void DropdownListItem::OnPointerEnter(Ref<PointerEvent>)
{
    Ref<EventSystem> current = EventSystem::get_Current();
    if (DropdownIsNull(current))
        return;
    // Hovering moves the selection itself, so pointer and keyboard or gamepad navigation share one
    // highlighted item.
    current->SetSelected(get_gameObject());
}

void DropdownListItem::OnCancel(Ref<UIEventData>)
{
    // The owner is looked up through the parents, so this works only while the list hangs below
    // its control. OpenList puts the list beside the template for that.
    Ref<Dropdown> owner = As<Dropdown>(get_gameObject()->GetComponentInParent(TypeOf<Dropdown>()));
    if (!DropdownIsNull(owner))
        owner->CloseList();
}

void DropdownListItem::DescribeClass(ambrel::ClassBuilder<DropdownListItem>& c)
{
    constexpr uint32_t kVirtual = ambrel::kMethodPublic | ambrel::kMethodVirtual;
    c.Parent<UIComponentBase>()
        .Implements<IPointerEnterReceiver>()
        .Implements<ICancelReceiver>()
        .Field("m_Text", &DropdownListItem::text, ambrel::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_Image", &DropdownListItem::image, ambrel::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_RectTransform", &DropdownListItem::rectTransform, ambrel::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_Toggle", &DropdownListItem::toggle, ambrel::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Method<&DropdownListItem::get_text>("get_text")
        .Method<&DropdownListItem::set_text>("set_text")
        .Method<&DropdownListItem::get_image>("get_image")
        .Method<&DropdownListItem::set_image>("set_image")
        .Method<&DropdownListItem::get_rectTransform>("get_rectTransform")
        .Method<&DropdownListItem::set_rectTransform>("set_rectTransform")
        .Method<&DropdownListItem::get_toggle>("get_toggle")
        .Method<&DropdownListItem::set_toggle>("set_toggle")
        .Method<&DropdownListItem::OnPointerEnter>("OnPointerEnter", kVirtual)
        .Method<&DropdownListItem::OnCancel>("OnCancel", kVirtual);
}

// ---- Dropdown: the control ----

void Dropdown::StaticConstructor()
{
    // One shared placeholder that UpdateCaption shows when there are no options.
    s_Statics.emptyOption = New<DropdownOption>();
}

void Dropdown::Ctor()
{
    optionList = New<DropdownOptionList>();
    onValueChanged = New<DropdownValueEvent>();
    items = New<ItemList>();
    templateReady = false;
    Selectable::Ctor();
}

void Dropdown::set_listTemplate(Ref<RectTransform> value)
{
    // Another template has not been checked or prepared: opening from it
    // unprepared finds no item, raises half way and leaves its copy on
    // screen with the control stuck. It is prepared at the next open.
    if (VeltoEngine::Object::AreNotEqual(value, listTemplate))
        templateReady = false;
    listTemplate = value;
    UpdateCaption();
}

void Dropdown::set_captionLabel(Ref<Text> value)
{
    captionLabel = value;
    UpdateCaption();
}

void Dropdown::set_captionIcon(Ref<Image> value)
{
    captionIcon = value;
    UpdateCaption();
}

void Dropdown::set_itemLabel(Ref<Text> value)
{
    itemLabel = value;
    UpdateCaption();
}

void Dropdown::set_itemIcon(Ref<Image> value)
{
    itemIcon = value;
    UpdateCaption();
}

void Dropdown::set_optionList(Ref<EntryList> value)
{
    optionList->set_entries(value);
    UpdateCaption();
}

void Dropdown::set_selectedIndex(int32_t value)
{
    const int32_t count = optionList->get_entries()->Count();
    // While playing, setting the same index or setting one with no options does nothing. Outside
    // play the same index still goes through, which refreshes the caption and raises the event.
    if (Application::get_isPlaying() && (value == selectedIndex || count == 0))
        return;
    // The comparison above saw the value before clamping: with 3 options and index 2, setting 9
    // passes it, is clamped to 2 and raises the event with 2 again.
    selectedIndex = Mathf::ClampInt(value, 0, count - 1);
    UpdateCaption();
    // Raised last, so that listeners already see the new index and caption.
    onValueChanged->Raise(selectedIndex);
}

void Dropdown::UpdateCaption()
{
    Ref<EntryList> options = optionList->get_entries();
    Ref<DropdownOption> data = Statics<Dropdown>().emptyOption;
    // Clamped for display only, since the options can shrink without selectedIndex changing: index
    // 4 with 3 options shows option 2, and selectedIndex stays 4.
    if (options->Count() > 0)
        data = (*options)[Mathf::ClampInt(selectedIndex, 0, options->Count() - 1)];
    if (!DropdownIsNull(captionLabel))
    {
        // Both the list entry and its text may be null; either way the caption becomes an empty
        // string.
        const bool hasText = data.GetObject() != nullptr && data->get_text().GetObject() != nullptr;
        captionLabel->SetContent(hasText ? data->get_text() : System::String::New(""));
    }
    if (!DropdownIsNull(captionIcon))
        DropdownShowSprite(captionIcon, data.GetObject() != nullptr ? data->get_image() : Ref<Sprite>());
}

// Adds to the existing entries and refreshes the caption, which matters when the list was empty
// before. A list already open keeps its items, as these are made only in OpenList.
void Dropdown::AppendOptions(Ref<EntryList> options)
{
    Ref<EntryList> entries = optionList->get_entries();
    for (int32_t i = 0; i < options->Count(); ++i)
        entries->Add((*options)[i]);
    UpdateCaption();
}

void Dropdown::AppendOptions(Ref<TextList> texts)
{
    Ref<EntryList> entries = optionList->get_entries();
    for (int32_t i = 0; i < texts->Count(); ++i)
        entries->Add(New<DropdownOption>((*texts)[i]));
    UpdateCaption();
}

void Dropdown::AppendOptions(Ref<SpriteList> images)
{
    Ref<EntryList> entries = optionList->get_entries();
    for (int32_t i = 0; i < images->Count(); ++i)
        entries->Add(New<DropdownOption>((*images)[i]));
    UpdateCaption();
}

// selectedIndex is kept, so it applies again to options added later: index 2 with two new options
// shows option 1 after clamping. No change event is raised.
void Dropdown::RemoveAllOptions()
{
    optionList->get_entries()->Clear();
    UpdateCaption();
}

void Dropdown::Awake()
{
    Selectable::Awake();
    // FadeList plays on this driver without checking it, so it must exist before the first open.
    alphaFade = New<TweenDriver<FloatTween>>();
    alphaFade->Bind(Ref<MonoBehaviour>(this));
    if (!DropdownIsNull(captionIcon))
        captionIcon->set_enabled(!DropdownIsNull(captionIcon->get_sprite()));
    // The template serves only as a source for copies and stays hidden except while it is being
    // prepared or cloned.
    if (!DropdownIsNull(listTemplate))
        listTemplate->get_gameObject()->SetActive(false);
}

void Dropdown::OnPointerClick(Ref<PointerEvent>)
{
    OpenList();
}

void Dropdown::OnSubmit(Ref<UIEventData>)
{
    OpenList();
}

void Dropdown::OnCancel(Ref<UIEventData>)
{
    CloseList();
}

void Dropdown::PrepareTemplate()
{
    // Reset first, so that an early return leaves the template unprepared and the next open checks
    // it again.
    templateReady = false;
    if (DropdownIsNull(listTemplate))
    {
        Debug::LogAsErrorWithContext(UIText("The drop-down's list template is not assigned. The template needs a child "
                                            "object with a Toggle component serving as the item."),
                                     Ref<VeltoEngine::Object>(this));
        return;
    }
    Ref<GameObject> templateObject = listTemplate->get_gameObject();
    // The search below leaves out inactive children, so the template must be active while it runs.
    templateObject->SetActive(true);
    Ref<Toggle> itemToggle = As<Toggle>(templateObject->GetComponentInChildren(TypeOf<Toggle>(), false));
    templateReady = true;

    const char* problem = nullptr;
    // The order of the tests matters: the later ones use itemToggle unchecked and are reached only
    // once it is known to exist. The toggle may not sit on the template root, because the item's
    // parent is later used as the content that holds all items. An unset label or icon is allowed.
    if (DropdownIsNull(itemToggle) || VeltoEngine::Object::AreEqual(itemToggle->get_transform(), listTemplate))
        problem = "The drop-down's list template has no child object with a Toggle component serving as the item.";
    else if (DropdownIsNull(As<RectTransform>(itemToggle->get_transform()->get_parent())))
        problem = "The parent of the drop-down list's item Toggle must have a RectTransform.";
    else if (!DropdownIsNull(itemLabel) && !itemLabel->get_transform()->IsChildOf(itemToggle->get_transform()))
        problem = "The drop-down's item text must be on the item object or one of its children.";
    else if (!DropdownIsNull(itemIcon) && !itemIcon->get_transform()->IsChildOf(itemToggle->get_transform()))
        problem = "The drop-down's item image must be on the item object or one of its children.";
    if (problem != nullptr)
    {
        templateReady = false;
        Debug::LogAsErrorWithContext(UIText(problem), Ref<VeltoEngine::Object>(listTemplate));
        // Hides the template again, since it was activated only for the search.
        templateObject->SetActive(false);
        return;
    }

    // Put on the template's item so that the copies made by SpawnList and SpawnItem carry it
    // already. The checks above keep label and icon inside the item, so they are copied along with
    // it.
    Ref<DropdownListItem> item = itemToggle->get_gameObject()->AddComponent<DropdownListItem>();
    item->set_text(itemLabel);
    item->set_image(itemIcon);
    item->set_toggle(itemToggle);
    item->set_rectTransform(As<RectTransform>(itemToggle->get_transform()));

    Ref<Canvas> listCanvas = GetOrAddComponent<Canvas>(templateObject);
    // With its own sorting order the list draws independently of its place in the hierarchy.
    // SpawnBlocker derives the blocker's order from this canvas.
    listCanvas->set_overrideSorting(true);
    listCanvas->set_sortingOrder(kListSortingOrder);
    // A canvas of its own needs its own raycaster to receive pointer events. The CanvasGroup added
    // next carries the fade; FadeList and SetListAlpha use it without a null check.
    GetOrAddComponent<GraphicRaycaster>(templateObject);
    GetOrAddComponent<CanvasGroup>(templateObject);
    templateObject->SetActive(false);
    templateReady = true;
}

void Dropdown::OnItemChosen(Ref<Toggle> toggle)
{
    if (!toggle->GetOn())
    {
        // Switched off because another item's toggle came on (items sharing
        // a toggle group): switching it back on would switch that one off
        // again, without end. Only a toggle the user switched off, a click on
        // the item already chosen, is switched back on and chosen.
        for (int32_t i = 0; i < items->Count(); ++i)
        {
            Ref<DropdownListItem> other = (*items)[i];
            if (!DropdownIsNull(other) && other->get_toggle().GetObject() != toggle.GetObject() &&
                !DropdownIsNull(other->get_toggle()) && other->get_toggle()->GetOn())
                return;
        }
        // This runs the listener added in OpenList, so the method is entered again with the toggle
        // on and chooses and closes there. The outer call then goes on with the same index and
        // closes a second time, which RemoveListAfter allows for.
        toggle->SetOnNotify(true);
    }
    Ref<Transform> own = toggle->get_transform();
    Ref<Transform> parent = own->get_parent();
    // The option number comes from the toggle's place among its siblings: child 1 is option 0 and
    // child 3 is option 2. This needs the items to stay direct children of the content, in option
    // order. If the toggle is not found, -1 becomes option -2, and nothing is chosen.
    int32_t found = -1;
    if (!DropdownIsNull(parent))
    {
        for (int32_t i = 0; i < parent->get_childCount(); ++i)
        {
            if (VeltoEngine::Object::AreEqual(parent->GetChild(i), own))
            {
                found = i;
                break;
            }
        }
    }
    // The content's first child is the item template.
    const int32_t option = found - 1;
    if (option < 0)
        return;
    set_selectedIndex(option);
    CloseList();
}

// ---- Dropdown: the list ----

void Dropdown::OpenList()
{
    // listObject stays set during the closing fade, so a click in that time does not open a second
    // list; opening works again once RemoveListAfter has cleared it.
    if (!IsActiveAndEnabled() || !CanInteract() || !DropdownIsNull(listObject))
        return;
    if (!templateReady)
    {
        PrepareTemplate();
        if (!templateReady)
            return;
    }

    Ref<System::Collections::Generic::List<Component>> canvases = ListRecycler<Component>::Acquire();
    get_gameObject()->GetComponentsInternal(TypeOf<Canvas>(), true, true, false, true, canvases);
    Ref<Canvas> rootCanvas;
    if (canvases->Count() > 0)
        rootCanvas = Cast<Canvas>((*canvases)[0]);
    // Given back before the null check, so that the early return cannot keep the borrowed list.
    // The canvas has been copied out by then.
    ListRecycler<Component>::Recycle(canvases);
    // Nothing has been activated or cloned up to here, so giving up leaves no trace.
    if (DropdownIsNull(rootCanvas))
        return;

    Ref<GameObject> templateObject = listTemplate->get_gameObject();
    // Activated before cloning, so that the copy and its item can be found by the search for
    // active components below.
    templateObject->SetActive(true);
    // From here on the control counts as open.
    listObject = SpawnList(templateObject);
    listObject->set_name(System::String::New(kListObjectName));
    listObject->SetActive(true);
    Ref<RectTransform> listRect = Cast<RectTransform>(listObject->get_transform());
    // With false the local placement is kept, so under the same parent the copy lands where the
    // template sits.
    listRect->SetParent(listTemplate->get_parent(), false);

    // Taken from the copy, not from the original template, so that the items are added to the list
    // on screen.
    Ref<DropdownListItem> itemTemplate =
        As<DropdownListItem>(listObject->GetComponentInChildren(TypeOf<DropdownListItem>(), false));
    Ref<RectTransform> itemTemplateRect = itemTemplate->get_rectTransform();
    Ref<RectTransform> content = Cast<RectTransform>(itemTemplateRect->get_parent());
    itemTemplate->get_gameObject()->SetActive(true);

    const Rect contentRect = content->get_rect();
    const Rect itemRect = itemTemplateRect->get_rect();
    const Vector3 itemLocal = itemTemplateRect->get_localPosition();
    const Vector2 itemOffset(itemLocal.x, itemLocal.y);
    // The gaps between the item and the content's edges. Each rectangle is relative to its own
    // pivot, so the item's local position is added to compare them in the content's space. Example
    // in y: content -14 to 14 and item -10 to 10 at position 0 give offsetMin 4 and offsetMax -4.
    const Vector2 offsetMin = itemRect.GetMin() - contentRect.GetMin() + itemOffset;
    const Vector2 offsetMax = itemRect.GetMax() - contentRect.GetMax() + itemOffset;
    const Vector2 itemSize = itemRect.GetSize();

    items->Clear();
    Ref<Toggle> previous;
    Ref<EntryList> options = optionList->get_entries();
    for (int32_t i = 0; i < options->Count(); ++i)
    {
        // An option whose item was refused gets no toggle, listener or navigation link.
        Ref<DropdownListItem> item = AddItem((*options)[i], itemTemplate, items);
        if (DropdownIsNull(item))
            continue;
        Ref<Toggle> toggle = item->get_toggle();
        // Set before the listener joins, so it chooses nothing.
        toggle->SetOnNotify(i == selectedIndex);
        Ref<Dropdown> self(this);
        // The bool argument is ignored, because OnItemChosen reads the state from the toggle
        // itself.
        toggle->valueChanged->AddRuntimeListener(
            Events::ListenerAction<bool>::FromLambda([self, item](bool) { self->OnItemChosen(item->get_toggle()); }));
        // Puts the selection on the chosen item, so that navigation starts there.
        if (toggle->GetOn())
            toggle->Select();
        if (!DropdownIsNull(previous))
        {
            // Links neighbours into a chain: down and right lead to the next item, up and left to
            // the previous one. Navigation is a value, so the changed copies must be written back.
            // Reading the whole value first keeps the upward link that the previous round gave to
            // this item.
            Navigation above = previous->get_navigation();
            Navigation below = toggle->get_navigation();
            above.m_Mode = NavigationMode::Explicit;
            below.m_Mode = NavigationMode::Explicit;
            above.m_SelectOnDown = Ref<Selectable>(toggle);
            above.m_SelectOnRight = Ref<Selectable>(toggle);
            below.m_SelectOnUp = Ref<Selectable>(previous);
            below.m_SelectOnLeft = Ref<Selectable>(previous);
            previous->set_navigation(above);
            toggle->set_navigation(below);
        }
        previous = toggle;
    }

    // Counts the items made, not the options, so a skipped option takes up no space.
    const int32_t count = items->Count();
    Vector2 contentSize = content->get_sizeDelta();
    // Room for all items plus both gaps. With gaps 4 and -4, item height 20 and 3 items: 4 + 60 +
    // 4 = 68.
    contentSize.y = offsetMin.y + itemSize.y * static_cast<float>(count) - offsetMax.y;
    content->set_sizeDelta(contentSize);

    // A template taller than its items shrinks to them.
    const float extra = listRect->get_rect().m_Height - content->get_rect().m_Height;
    // A list 150 high around content of 68 has 82 to spare, and its sizeDelta drops by that
    // amount. Content taller than the list leaves the list at the template's height.
    if (extra > 0.0f)
    {
        Vector2 listSize = listRect->get_sizeDelta();
        listSize.y -= extra;
        listRect->set_sizeDelta(listSize);
    }

    // A list reaching past the canvas on an axis opens the other way on it;
    // the corners are measured once, before either flip.
    Ref<Array<Vector3>> corners = Array<Vector3>::New(4);
    // Measured after the shrinking, so that a short list is not flipped for space it no longer
    // takes.
    listRect->FillWorldCorners(corners);
    Ref<RectTransform> rootRect = Cast<RectTransform>(rootCanvas->get_transform());
    const Rect bounds = rootRect->get_rect();
    for (int32_t axis = 0; axis < 2; ++axis)
    {
        bool outside = false;
        for (int32_t k = 0; k < 4 && !outside; ++k)
        {
            const float at = DropdownAxis(rootRect->InverseTransformPoint((*corners)[k]), axis);
            // One corner outside is enough, and a corner exactly on the edge is still inside. With
            // canvas bounds of -300 to 300 in y, a corner at -340 flips the list vertically only.
            outside = at < DropdownAxis(bounds.GetMin(), axis) || at > DropdownAxis(bounds.GetMax(), axis);
        }
        if (outside)
            RectTransformUtility::FlipLayoutOnAxis(listRect, axis, false, false);
    }

    // Item k shows option k, the first at the top.
    for (int32_t k = 0; k < count; ++k)
    {
        Ref<RectTransform> rect = (*items)[k]->get_rectTransform();
        Vector2 anchorMin = rect->get_anchorMin();
        Vector2 anchorMax = rect->get_anchorMax();
        // Both y anchors go to the content's bottom edge, so the positions below count upwards
        // from there.
        anchorMin.y = 0.0f;
        anchorMax.y = 0.0f;
        rect->set_anchorMin(anchorMin);
        rect->set_anchorMax(anchorMax);
        Vector2 position = rect->get_anchoredPosition();
        // The first item gets the highest place, and the pivot term is needed because the position
        // is that of the pivot. With gap 4, height 20, pivot 0.5 and 3 items, item 0 lies at 4 +
        // 40 + 10 = 54 and item 2 at 4 + 0 + 10 = 14.
        position.y = offsetMin.y + itemSize.y * static_cast<float>(count - 1 - k) + itemSize.y * rect->get_pivot().y;
        rect->set_anchoredPosition(position);
        Vector2 size = rect->get_sizeDelta();
        // With equal y anchors, sizeDelta.y is the height itself.
        size.y = itemSize.y;
        rect->set_sizeDelta(size);
    }

    // The start value is given explicitly: starting from the copy's present alpha would skip the
    // fade if that were already 1.
    FadeList(kFadeSeconds, 0.0f, 1.0f);
    templateObject->SetActive(false);
    // Only hidden, not destroyed: it must remain the content's first child, because OnItemChosen
    // subtracts it when it works out the option.
    itemTemplate->get_gameObject()->SetActive(false);
    // Made last, since SpawnBlocker reads the sorting values from the list's canvas.
    blocker = SpawnBlocker(rootCanvas);
}

Ref<DropdownListItem> Dropdown::AddItem(Ref<DropdownOption> option, Ref<DropdownListItem> itemTemplate,
                                        Ref<ItemList> list)
{
    Ref<DropdownListItem> item = SpawnItem(itemTemplate);
    // Only a missing reference raises; a destroyed item, which still has a reference, is handled
    // by the next test.
    if (item.GetObject() == nullptr)
        Raise<System::NullReferenceException>("SpawnItem answered no item.");
    // A subclass may answer an item it has already destroyed: that option
    // gets no item.
    if (DropdownIsNull(item))
        return nullptr;
    item->get_rectTransform()->SetParent(itemTemplate->get_rectTransform()->get_parent(), false);
    item->get_gameObject()->SetActive(true);
    // The number is the count before this item is added, so the first item made gets 0.
    std::string name = kItemNamePrefix + std::to_string(list->Count());
    if (option->get_text().GetObject() != nullptr)
        name += kItemNameSeparator + option->get_text()->ToUtf8();
    item->get_gameObject()->set_name(UIText(name));
    // Every item starts switched off; OpenList then switches on the one at the selected index.
    if (!DropdownIsNull(item->get_toggle()))
        item->get_toggle()->SetOnNotify(false);
    if (!DropdownIsNull(item->get_text()))
        item->get_text()->SetContent(option->get_text());
    if (!DropdownIsNull(item->get_image()))
        DropdownShowSprite(item->get_image(), option->get_image());
    list->Add(item);
    return item;
}

// Makes an invisible button over the whole root canvas, just below the list, so that a click
// outside the list closes it. It needs listObject to be set and to carry a Canvas.
Ref<GameObject> Dropdown::SpawnBlocker(Ref<Canvas> rootCanvas)
{
    Ref<GameObject> made = New<GameObject>(System::String::New(kBlockerName));
    Ref<RectTransform> rect = made->AddComponent<RectTransform>();
    if (DropdownIsNull(rect))
        rect = Cast<RectTransform>(made->get_transform());
    rect->SetParent(rootCanvas->get_transform(), false);
    // Anchors from 0 to 1 with no extra size stretch the blocker over its whole parent, whatever
    // size that has or later takes.
    rect->set_anchorMin(Vector2(0.0f, 0.0f));
    rect->set_anchorMax(Vector2(1.0f, 1.0f));
    rect->set_sizeDelta(Vector2(0.0f, 0.0f));

    Ref<Canvas> canvas = made->AddComponent<Canvas>();
    canvas->set_overrideSorting(true);
    Ref<Canvas> listCanvas = listObject->GetComponent<Canvas>();
    // Sorting orders compare only within one layer, so the layer is copied too. One step below the
    // list leaves the items clickable and covers what lies beneath.
    canvas->set_sortingLayerID(listCanvas->get_sortingLayerID());
    canvas->set_sortingOrder(listCanvas->get_sortingOrder() - 1);
    made->AddComponent<GraphicRaycaster>();
    Ref<Image> image = made->AddComponent<Image>();
    // Fully transparent, but still a graphic that the raycaster can hit; without it the button
    // would get no clicks.
    image->set_Color(Color(0.0f, 0.0f, 0.0f, 0.0f));
    Ref<Button> button = made->AddComponent<Button>();
    Ref<Dropdown> self(this);
    button->get_onClick()->AddRuntimeListener(Events::ListenerAction<>::FromLambda([self]() { self->CloseList(); }));
    return made;
}

// Can be overridden together with SpawnBlocker, so a subclass that makes its blocker differently
// can also dispose of it differently.
void Dropdown::DespawnBlocker(Ref<GameObject> blockerObject)
{
    VeltoEngine::Object::DestroyNoDelay(blockerObject);
}

// An override must answer an object with the template's Canvas, CanvasGroup and list item, because
// OpenList, SpawnBlocker and FadeList use them unchecked.
Ref<GameObject> Dropdown::SpawnList(Ref<GameObject> templateObject)
{
    return VeltoEngine::Object::Instantiate(templateObject);
}

void Dropdown::DespawnList(Ref<GameObject> list)
{
    VeltoEngine::Object::DestroyNoDelay(list);
}

// An override must answer an item that has its toggle and rect transform set: OpenList attaches
// its listener to the toggle without a check.
Ref<DropdownListItem> Dropdown::SpawnItem(Ref<DropdownListItem> itemTemplate)
{
    return VeltoEngine::Object::Instantiate(itemTemplate);
}

void Dropdown::CloseList()
{
    if (!DropdownIsNull(listObject))
    {
        // Fades from the present alpha, so closing in the middle of the opening fade does not
        // jump.
        FadeList(kFadeSeconds, 0.0f);
        // The list is passed along so that the removal can tell later whether it is still the
        // current one.
        if (IsActiveAndEnabled())
            StartCoroutineFromEnumerator(RemoveListAfter(kFadeSeconds, listObject));
    }
    // Removed at once and not after the fade, so the rest of the interface answers clicks while
    // the list is still fading.
    if (!DropdownIsNull(blocker))
        DespawnBlocker(blocker);
    blocker = nullptr;
    // Moves the selection back to the control, since the selected item is about to disappear. This
    // happens even when no list was open.
    Select();
}

Ref<System::Collections::IEnumerator> Dropdown::RemoveListAfter(float delay, Ref<GameObject> closed)
{
    // Waits in real time, matching the tween's unscaledTime, so that fade and removal keep the
    // same pace when game time is slowed or paused.
    co_yield New<RealtimeWait>(delay);
    // A second close during the fade starts a second removal. The first one
    // takes the list; by the time the second ends, a list opened since must
    // stay, and so must its items.
    if (listObject.GetObject() != closed.GetObject())
        co_return;
    // The items go first, through DespawnItem, because destroying the list would take its children
    // along before a subclass could handle them.
    for (int32_t i = 0; i < items->Count(); ++i)
    {
        Ref<DropdownListItem> item = (*items)[i];
        if (!DropdownIsNull(item))
            DespawnItem(item);
    }
    items->Clear();
    if (!DropdownIsNull(listObject))
        DespawnList(listObject);
    // Allows OpenList to open again.
    listObject = nullptr;
}

void Dropdown::FadeList(float duration, float targetAlpha)
{
    Ref<CanvasGroup> group = listObject->GetComponent<CanvasGroup>();
    FadeList(duration, group->get_alpha(), targetAlpha);
}

void Dropdown::FadeList(float duration, float startAlpha, float targetAlpha)
{
    // Nothing to animate, for instance when a second close finds the list already at alpha 0.
    if (targetAlpha == startAlpha)
        return;
    FloatTween tween;
    tween.durationSeconds = duration;
    tween.fromValue = startAlpha;
    tween.toValue = targetAlpha;
    tween.unscaledTime = true;
    Ref<Dropdown> self(this);
    tween.AddChangeListener(
        Events::ListenerAction<float>::FromLambda([self](float alpha) { self->SetListAlpha(alpha); }));
    alphaFade->Play(tween);
}

void Dropdown::SetListAlpha(float alpha)
{
    // The tween may still report a value after RemoveListAfter has destroyed the list.
    if (DropdownIsNull(listObject))
        return;
    listObject->GetComponent<CanvasGroup>()->set_alpha(alpha);
}

void Dropdown::DescribeClass(ambrel::ClassBuilder<Dropdown>& c)
{
    constexpr uint32_t kVirtual = ambrel::kMethodPublic | ambrel::kMethodVirtual;
    // Registers the spawn and despawn hooks as protected virtual methods, so that subclasses can
    // replace how the list, its items and the blocker are made and removed.
    constexpr uint32_t kOverridable = ambrel::kMethodFamily | ambrel::kMethodVirtual;
    using AppendEntries = void (Dropdown::*)(Ref<EntryList>);
    using AppendTexts = void (Dropdown::*)(Ref<TextList>);
    using AppendImages = void (Dropdown::*)(Ref<SpriteList>);
    // The fields for the open list, blocker, items, fade and templateReady carry no
    // SerializeField, since they are working state that the control builds up as it runs.
    c.Parent<Selectable>()
        .AttributeWith<ComponentMenuPath>(NewComponentMenuPath<"UI/Dropdown">)
        .Implements<IPointerClickReceiver>()
        .Implements<ISubmitReceiver>()
        .Implements<ICancelReceiver>()
        .AttributeWith<RequiresComponentsAttribute>(
            []() -> System::Object* {
                // Only RectTransform is required; the other two arguments are empty type
                // references.
                return New<RequiresComponentsAttribute>(TypeOf<RectTransform>(), Ref<System::Type>(),
                                                        Ref<System::Type>())
                    .Get();
            })
        .Field("m_ListTemplate", &Dropdown::listTemplate, ambrel::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_CaptionLabel", &Dropdown::captionLabel, ambrel::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_CaptionIcon", &Dropdown::captionIcon, ambrel::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_ItemLabel", &Dropdown::itemLabel, ambrel::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_ItemIcon", &Dropdown::itemIcon, ambrel::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_SelectedIndex", &Dropdown::selectedIndex, ambrel::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_OptionList", &Dropdown::optionList, ambrel::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("m_OnValueChanged", &Dropdown::onValueChanged, ambrel::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("listObject", &Dropdown::listObject, ambrel::kFieldPrivate)
        .Field("blocker", &Dropdown::blocker, ambrel::kFieldPrivate)
        .Field("items", &Dropdown::items, ambrel::kFieldPrivate)
        .Field("alphaFade", &Dropdown::alphaFade, ambrel::kFieldPrivate)
        .Field("templateReady", &Dropdown::templateReady, ambrel::kFieldPrivate)
        .StaticField("s_EmptyOption", &s_Statics.emptyOption, ambrel::kFieldPrivate)
        .StaticConstructor<&Dropdown::StaticConstructor>()
        .Constructor<&Dropdown::Ctor>()
        .Method<&Dropdown::get_listTemplate>("get_listTemplate")
        .Method<&Dropdown::set_listTemplate>("set_listTemplate")
        .Method<&Dropdown::get_captionLabel>("get_captionLabel")
        .Method<&Dropdown::set_captionLabel>("set_captionLabel")
        .Method<&Dropdown::get_captionIcon>("get_captionIcon")
        .Method<&Dropdown::set_captionIcon>("set_captionIcon")
        .Method<&Dropdown::get_itemLabel>("get_itemLabel")
        .Method<&Dropdown::set_itemLabel>("set_itemLabel")
        .Method<&Dropdown::get_itemIcon>("get_itemIcon")
        .Method<&Dropdown::set_itemIcon>("set_itemIcon")
        .Method<&Dropdown::get_optionList>("get_optionList")
        .Method<&Dropdown::set_optionList>("set_optionList")
        .Method<&Dropdown::get_onValueChanged>("get_onValueChanged")
        .Method<&Dropdown::set_onValueChanged>("set_onValueChanged")
        .Method<&Dropdown::get_selectedIndex>("get_selectedIndex")
        .Method<&Dropdown::set_selectedIndex>("set_selectedIndex")
        .Method<&Dropdown::UpdateCaption>("UpdateCaption")
        .Method<static_cast<AppendEntries>(&Dropdown::AppendOptions)>("AppendOptions")
        .Method<static_cast<AppendTexts>(&Dropdown::AppendOptions)>("AppendOptions")
        .Method<static_cast<AppendImages>(&Dropdown::AppendOptions)>("AppendOptions")
        .Method<&Dropdown::RemoveAllOptions>("RemoveAllOptions")
        .Method<&Dropdown::OpenList>("OpenList")
        .Method<&Dropdown::CloseList>("CloseList")
        .Method<&Dropdown::OnPointerClick>("OnPointerClick", kVirtual)
        .Method<&Dropdown::OnSubmit>("OnSubmit", kVirtual)
        .Method<&Dropdown::OnCancel>("OnCancel", kVirtual)
        .Method<&Dropdown::SpawnBlocker>("SpawnBlocker", kOverridable)
        .Method<&Dropdown::DespawnBlocker>("DespawnBlocker", kOverridable)
        .Method<&Dropdown::SpawnList>("SpawnList", kOverridable)
        .Method<&Dropdown::DespawnList>("DespawnList", kOverridable)
        .Method<&Dropdown::SpawnItem>("SpawnItem", kOverridable)
        .Method<&Dropdown::DespawnItem>("DespawnItem", kOverridable);
}

void DescribeDropdownClasses(ambrel::ImageBuilder& image)
{
    image.Add<DropdownOption>("VeltoEngine.UI", "DropdownOption");
    image.Add<DropdownOptionList>("VeltoEngine.UI", "DropdownOptionList");
    image.Add<DropdownValueEvent>("VeltoEngine.UI", "DropdownValueEvent");
    image.Add<DropdownListItem>("VeltoEngine.UI", "DropdownListItem");
    image.Add<Dropdown>("VeltoEngine.UI", "Dropdown");
}
} // namespace VeltoEngine::UI
