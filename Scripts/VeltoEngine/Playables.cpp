#include "Scripts/VeltoEngine/Playables.h"

namespace VeltoEngine::Experimental::Director
{
void Playable::DescribeClass(ambrel::ClassBuilder<Playable>& c)
{
    c.Field("m_Ptr", &Playable::m_Ptr, ambrel::kFieldPrivate)
        .Field("m_Version", &Playable::m_Version, ambrel::kFieldPrivate)
        .Constructor<&Playable::Ctor>();
}

void ScriptPlayable::DescribeClass(ambrel::ClassBuilder<ScriptPlayable>& c)
{
    c.Parent<Playable>().Constructor<&ScriptPlayable::Ctor>();
}

void DescribePlayableClasses(ambrel::ImageBuilder& image)
{
    image.Add<Playable>("VeltoEngine.Experimental.Director", "Playable");
    image.Add<ScriptPlayable>("VeltoEngine.Experimental.Director", "ScriptPlayable");
}
} // namespace VeltoEngine::Experimental::Director
