/*
 * Shows a yes/no question in one of three message kinds and reports the outcome through two static
 * events. A button press is matched by name, raises Answered with the choice and the kind, then
 * hides the dialog; Closed follows from OnHidden. The persistent variant shows itself again after
 * button 0.
 */
#include "Scripts/Game/Menus/ConfirmDialog.h"
#include "Scripts/Game/Menus/EventChains.h"

#include "Scripts/VeltoEngine/GameObject.h"

namespace tovanix
{
// The event is static, so a handler hears the answers of every ConfirmDialog, tells them apart by
// the kind argument, and stays subscribed until it is removed.
void ConfirmDialog::add_Answered(Ref<ConfirmAnswerHandler> handler)
{
    auto& statics = Statics<ConfirmDialog>();
    AddEventHandler(statics.Answered, handler);
}

void ConfirmDialog::remove_Answered(Ref<ConfirmAnswerHandler> handler)
{
    auto& statics = Statics<ConfirmDialog>();
    RemoveEventHandler(statics.Answered, handler);
}

void ConfirmDialog::add_Closed(Ref<ConfirmClosedHandler> handler)
{
    auto& statics = Statics<ConfirmDialog>();
    AddEventHandler(statics.Closed, handler);
}

void ConfirmDialog::remove_Closed(Ref<ConfirmClosedHandler> handler)
{
    auto& statics = Statics<ConfirmDialog>();
    RemoveEventHandler(statics.Closed, handler);
}

void ConfirmDialog::SetKind(int32_t newKind)
{
    // Exactly the message whose position equals newKind is shown. A kind outside 0..2 hides all
    // three but is still stored and sent with the answer.
    Ref<VeltoEngine::Component> messages[3] = {kind0Message, kind1Message, kind2Message};
    for (int32_t i = 0; i < 3; ++i)
        if (VeltoEngine::Object::Exists(messages[i]))
            messages[i]->get_gameObject()->SetActive(i == newKind);
    kind = newKind;
}

int32_t ConfirmDialog::ButtonIndex(Ref<System::String> buttonName)
{
    if (buttons.GetObject() == nullptr || buttonName.GetObject() == nullptr)
        return -1;
    // Only the first two entries count, and the position found is the meaning: 0 declines, 1
    // accepts. An unknown name gives -1, which OnButton ignores.
    for (int32_t i = 0; i < 2 && i < buttons->get_Length(); ++i)
        if ((*buttons)[i]->get_gameObject()->get_name()->ContentEquals(buttonName.Get()))
            return i;
    return -1;
}

void ConfirmDialog::OnButton(Ref<System::String> buttonName)
{
    const int32_t index = ButtonIndex(buttonName);
    if (index < 0)
        return;
    // Handlers run before the dialog is hidden, and the local reference keeps the chain alive if
    // one of them unsubscribes meanwhile.
    Ref<ConfirmAnswerHandler> handlers = Statics<ConfirmDialog>().Answered;
    if (handlers.GetObject() != nullptr)
        handlers->Invoke(index == 1, kind);
    Show(false);
}

void ConfirmDialog::OnHidden()
{
    SuperGUI::OnHidden();
    Ref<ConfirmClosedHandler> handlers = Statics<ConfirmDialog>().Closed;
    if (handlers.GetObject() != nullptr)
        handlers->Invoke();
}

void ConfirmDialog::DescribeClass(ambrel::ClassBuilder<ConfirmDialog>& c)
{
    c.Parent<SuperGUI>()
        .VELTO_FIELD(ConfirmDialog, kind0Message)
        .VELTO_FIELD(ConfirmDialog, kind1Message)
        .VELTO_FIELD(ConfirmDialog, kind2Message)
        .VELTO_FIELD(ConfirmDialog, kind)
        .StaticField("Answered", &s_Statics.Answered, ambrel::kFieldPrivate)
        .StaticField("Closed", &s_Statics.Closed, ambrel::kFieldPrivate)
        .VELTO_METHOD(ConfirmDialog, add_Answered)
        .VELTO_METHOD(ConfirmDialog, remove_Answered)
        .VELTO_METHOD(ConfirmDialog, add_Closed)
        .VELTO_METHOD(ConfirmDialog, remove_Closed)
        .VELTO_METHOD(ConfirmDialog, SetKind);
}

void PersistentConfirmDialog::OnButton(Ref<System::String> buttonName)
{
    // The base step raises Answered and hides the dialog first, so declining is still reported
    // before the dialog is shown again; button 1 leaves it hidden.
    ConfirmDialog::OnButton(buttonName);
    if (ButtonIndex(buttonName) == 0)
        Show(true);
}

void PersistentConfirmDialog::DescribeClass(ambrel::ClassBuilder<PersistentConfirmDialog>& c)
{
    c.Parent<ConfirmDialog>();
}
} // namespace tovanix
