#pragma once
// VeltoEngine.UI.Dropdown: a selectable that shows the chosen entry of a list
// of options (a text and/or a sprite) in a caption and, when clicked or
// submitted, opens a pop-up list copied from a template hierarchy: one item
// per option, a sorting canvas above everything, and an invisible full-canvas
// blocker just below it that closes the list on a click elsewhere. Closing
// removes the blocker at once and fades the list out over 0.15 s of real time
// before it is destroyed, so the pause of the game's clock does not keep a
// list on screen. Each template is checked and prepared once, at the first
// open from it (its item gets a DropdownListItem, its root a sorting canvas,
// a raycaster and a canvas group), and stored inactive. Main thread only.
#include <cstdint>

#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/corlib/Coroutine.h"
#include "Platform/corlib/List.h"
#include "Scripts/UI/Controls/Selectable.h"
#include "Scripts/UI/Controls/Tweens.h"
#include "Scripts/VeltoEngine/Events.h"

namespace VeltoEngine::UI
{
class Text;
class Toggle;
class Dropdown;

class DropdownOption : public System::Object
{
public:
    void Ctor() {}
    void Ctor(Ref<System::String> value) { text = value; }
    void Ctor(Ref<Sprite> value) { image = value; }

    Ref<System::String> get_text() { return text; }
    void set_text(Ref<System::String> value) { text = value; }
    Ref<Sprite> get_image() { return image; }
    void set_image(Ref<Sprite> value) { image = value; }

    Ref<System::String> text;
    Ref<Sprite> image;

    static void DescribeClass(ambrel::ClassBuilder<DropdownOption>& c);
};

class DropdownOptionList : public System::Object
{
public:
    using EntryList = System::Collections::Generic::List<DropdownOption>;

    void Ctor() { entries = New<EntryList>(); }

    Ref<EntryList> get_entries() { return entries; }
    void set_entries(Ref<EntryList> value) { entries = value; }

    Ref<EntryList> entries;

    static void DescribeClass(ambrel::ClassBuilder<DropdownOptionList>& c);
};

class DropdownValueEvent : public Events::VeltoEvent<int32_t>
{
public:
    VELTO_OWN_EVENT_TYPE;
    void Ctor() { Events::VeltoEvent<int32_t>::Ctor(); }

    static void DescribeClass(ambrel::ClassBuilder<DropdownValueEvent>& c);
};

// One item of an open list. Its references are stored fields, so a copy of
// the prepared template points at the copy's own text, image and toggle.
class DropdownListItem : public UIComponentBase, public IPointerEnterReceiver, public ICancelReceiver
{
public:
    Ref<Text> get_text() { return text; }
    void set_text(Ref<Text> value) { text = value; }
    Ref<Image> get_image() { return image; }
    void set_image(Ref<Image> value) { image = value; }
    Ref<RectTransform> get_rectTransform() { return rectTransform; }
    void set_rectTransform(Ref<RectTransform> value) { rectTransform = value; }
    Ref<Toggle> get_toggle() { return toggle; }
    void set_toggle(Ref<Toggle> value) { toggle = value; }

    // The item becomes the current event system's selection.
    void OnPointerEnter(Ref<PointerEvent> record) override;
    // Closes the list of the nearest drop-down above.
    void OnCancel(Ref<UIEventData> record) override;

    Ref<Text> text;
    Ref<Image> image;
    Ref<RectTransform> rectTransform;
    Ref<Toggle> toggle;

    static void DescribeClass(ambrel::ClassBuilder<DropdownListItem>& c);
};

class Dropdown : public Selectable, public IPointerClickReceiver, public ISubmitReceiver, public ICancelReceiver
{
public:
    using EntryList = DropdownOptionList::EntryList;
    using ItemList = System::Collections::Generic::List<DropdownListItem>;
    using TextList = System::Collections::Generic::List<System::String>;
    using SpriteList = System::Collections::Generic::List<Sprite>;

    // The fade of the list in and out, and the wait before a closed list is
    // destroyed, in seconds of real time.
    static constexpr float kFadeSeconds = 0.15f;
    // The sorting order of the list's canvas; the blocker sits one below.
    static constexpr int32_t kListSortingOrder = 30000;
    static constexpr const char* kListObjectName = "Dropdown List";
    static constexpr const char* kBlockerName = "Blocker";
    static constexpr const char* kItemNamePrefix = "Item ";
    static constexpr const char* kItemNameSeparator = ": ";

    struct StaticFields
    {
        Ref<DropdownOption> emptyOption;
    };
    static inline StaticFields s_Statics;
    static void StaticConstructor();

    void Ctor();

    Ref<RectTransform> get_listTemplate() { return listTemplate; }
    // A different template is checked and prepared again at the next open.
    void set_listTemplate(Ref<RectTransform> value);
    Ref<Text> get_captionLabel() { return captionLabel; }
    void set_captionLabel(Ref<Text> value);
    Ref<Image> get_captionIcon() { return captionIcon; }
    void set_captionIcon(Ref<Image> value);
    Ref<Text> get_itemLabel() { return itemLabel; }
    void set_itemLabel(Ref<Text> value);
    Ref<Image> get_itemIcon() { return itemIcon; }
    void set_itemIcon(Ref<Image> value);
    Ref<EntryList> get_optionList() { return optionList->get_entries(); }
    void set_optionList(Ref<EntryList> value);
    Ref<DropdownValueEvent> get_onValueChanged() { return onValueChanged; }
    void set_onValueChanged(Ref<DropdownValueEvent> value) { onValueChanged = value; }
    int32_t get_selectedIndex() { return selectedIndex; }
    // While playing, the stored value or an empty option list changes
    // nothing; otherwise the value is clamped to the options, shown and
    // raised, even when the clamp left it as it was.
    void set_selectedIndex(int32_t value);

    void UpdateCaption();
    void AppendOptions(Ref<EntryList> options);
    void AppendOptions(Ref<TextList> texts);
    void AppendOptions(Ref<SpriteList> images);
    void RemoveAllOptions();

    void OpenList();
    void CloseList();

    void Awake() override;
    void OnPointerClick(Ref<PointerEvent> record) override;
    void OnSubmit(Ref<UIEventData> record) override;
    void OnCancel(Ref<UIEventData> record) override;

    // What a subclass may replace to supply its own objects.
    virtual Ref<GameObject> SpawnBlocker(Ref<Canvas> rootCanvas);
    virtual void DespawnBlocker(Ref<GameObject> blockerObject);
    virtual Ref<GameObject> SpawnList(Ref<GameObject> templateObject);
    virtual void DespawnList(Ref<GameObject> list);
    virtual Ref<DropdownListItem> SpawnItem(Ref<DropdownListItem> itemTemplate);
    virtual void DespawnItem(Ref<DropdownListItem>) {}

    // The delayed destruction of a closed list: after the delay in real
    // time, its items and the list are despawned, unless the drop-down's
    // list is by then another one.
    Ref<System::Collections::IEnumerator> RemoveListAfter(float delay, Ref<GameObject> closed);

    Ref<RectTransform> listTemplate;
    Ref<Text> captionLabel;
    Ref<Image> captionIcon;
    Ref<Text> itemLabel;
    Ref<Image> itemIcon;
    int32_t selectedIndex = 0;
    Ref<DropdownOptionList> optionList;
    Ref<DropdownValueEvent> onValueChanged;
    Ref<GameObject> listObject;
    Ref<GameObject> blocker;
    Ref<ItemList> items;
    Ref<TweenDriver<FloatTween>> alphaFade;
    bool templateReady = false;

    static void DescribeClass(ambrel::ClassBuilder<Dropdown>& c);

private:
    void PrepareTemplate();
    void OnItemChosen(Ref<Toggle> toggle);
    Ref<DropdownListItem> AddItem(Ref<DropdownOption> option, Ref<DropdownListItem> itemTemplate, Ref<ItemList> list);
    void FadeList(float duration, float targetAlpha);
    void FadeList(float duration, float startAlpha, float targetAlpha);
    void SetListAlpha(float alpha);
};

void DescribeDropdownClasses(ambrel::ImageBuilder& image);
} // namespace VeltoEngine::UI
