#include "Scripts/VeltoEngine/NetworkValues.h"

namespace VeltoEngine
{
void DescribeNetworkValues(ambrel::ImageBuilder& image)
{
    image.Add<NetworkPlayer>("VeltoEngine", "NetworkPlayer",
                             [](ambrel::ClassBuilder<NetworkPlayer>& c)
                             { c.Field("index", &NetworkPlayer::index, ambrel::kFieldPrivate); });
    image.Add<NetworkViewID>("VeltoEngine", "NetworkViewID",
                             [](ambrel::ClassBuilder<NetworkViewID>& c)
                             {
                                 c.Field("a", &NetworkViewID::a, ambrel::kFieldPrivate)
                                     .Field("b", &NetworkViewID::b, ambrel::kFieldPrivate)
                                     .Field("c", &NetworkViewID::c, ambrel::kFieldPrivate);
                             });
    image.Add<NetworkMessageInfo>("VeltoEngine", "NetworkMessageInfo",
                                  [](ambrel::ClassBuilder<NetworkMessageInfo>& c)
                                  {
                                      c.Field("m_TimeStamp", &NetworkMessageInfo::m_TimeStamp, ambrel::kFieldPrivate)
                                          .Field("m_Sender", &NetworkMessageInfo::m_Sender, ambrel::kFieldPrivate)
                                          .Field("m_ViewID", &NetworkMessageInfo::m_ViewID, ambrel::kFieldPrivate);
                                  });
}
} // namespace VeltoEngine
