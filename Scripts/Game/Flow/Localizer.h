#pragma once
// tovanix.Localizer: texts in the player's language by key. Only the lookup
// the menus call is declared here; the language tables come with the
// localisation work, and until then the instance's lookup raises
// NotSupportedException naming itself (tests install a double).
#include "Scripts/Game/Combat/CombatServices.h"

namespace tovanix
{
class Localizer : public VeltoEngine::MonoBehaviour
{
public:
    TOVANIX_STATIC_INSTANCE(Localizer)

    // The text of the key in the current language.
    static Ref<System::String> GetText(Ref<System::String> key);
    virtual Ref<System::String> LookUp(Ref<System::String> key);

    static void DescribeClass(ambrel::ClassBuilder<Localizer>& c);
};
} // namespace tovanix
