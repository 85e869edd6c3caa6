#pragma once
// ConfirmDialog: the two-button question screen. One dialog serves several
// questions; the kind selects which message object is visible. Askers
// subscribe to the static Answered event (answer, kind), open the dialog and
// unsubscribe once answered; the first button answers false (the confirming
// answer), the second true. PersistentConfirmDialog stays open after its
// first button. Main thread only.
#include <cstdint>

#include "Platform/corlib/Delegate.h"
#include "Scripts/Game/Menus/SuperGUI.h"

namespace tovanix
{
using ConfirmAnswerHandler = System::Action<bool, int32_t>;
using ConfirmClosedHandler = System::Action<>;

class ConfirmDialog : public SuperGUI
{
public:
    Ref<VeltoEngine::Component> kind0Message;
    Ref<VeltoEngine::Component> kind1Message;
    Ref<VeltoEngine::Component> kind2Message;
    int32_t kind = 0;

    struct StaticFields
    {
        Ref<ConfirmAnswerHandler> Answered;
        Ref<ConfirmClosedHandler> Closed;
    };
    static inline StaticFields s_Statics;
    static void add_Answered(Ref<ConfirmAnswerHandler> handler);
    static void remove_Answered(Ref<ConfirmAnswerHandler> handler);
    static void add_Closed(Ref<ConfirmClosedHandler> handler);
    static void remove_Closed(Ref<ConfirmClosedHandler> handler);

    void SetKind(int32_t newKind);
    void OnButton(Ref<System::String> buttonName) override;
    void OnHidden() override;

    static void DescribeClass(ambrel::ClassBuilder<ConfirmDialog>& c);

protected:
    // 0 for the first button's name, 1 for the second's, -1 otherwise.
    int32_t ButtonIndex(Ref<System::String> buttonName);
};

class PersistentConfirmDialog : public ConfirmDialog
{
public:
    void OnButton(Ref<System::String> buttonName) override;

    static void DescribeClass(ambrel::ClassBuilder<PersistentConfirmDialog>& c);
};
} // namespace tovanix
