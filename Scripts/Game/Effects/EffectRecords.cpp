/*
 * Fills in a colour asset's defaults and registers four record types with the class builder, each
 * under its engine parent; the colour asset alone lists a constructor and fields, the others just
 * their parent.
 */
#include "Scripts/Game/Effects/EffectRecords.h"

namespace tovanix
{
void ColorSetting::Ctor()
{
    color = VeltoEngine::Color(1.0f, 1.0f, 1.0f, 1.0f);
    label = System::String::New("");
    ScriptableObject::Ctor();
}

void ColorSetting::DescribeClass(ambrel::ClassBuilder<ColorSetting>& c)
{
    c.Parent<VeltoEngine::ScriptableObject>()
        .Constructor<&ColorSetting::Ctor>()
        .VELTO_FIELD(ColorSetting, color)
        .VELTO_FIELD(ColorSetting, label);
}

void SettingsRecord::DescribeClass(ambrel::ClassBuilder<SettingsRecord>& c)
{
    c.Parent<VeltoEngine::ScriptableObject>();
}

void EffectMarkerA::DescribeClass(ambrel::ClassBuilder<EffectMarkerA>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>();
}

void EffectMarkerB::DescribeClass(ambrel::ClassBuilder<EffectMarkerB>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>();
}
} // namespace tovanix
