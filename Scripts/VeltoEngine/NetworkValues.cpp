/*
 * Describes the legacy network's value structs and enums to the script class image, all under the
 * VeltoEngine namespace. Each type is added with a small function that receives a builder and
 * lists either the fields by member pointer or the enum constants by name and value. The data
 * itself lives in the header's types, and this code only makes them known by name, so a member
 * added there also needs an entry here.
 */
#include "Scripts/VeltoEngine/NetworkValues.h"

namespace VeltoEngine
{
void DescribeNetworkValues(ambrel::ImageBuilder& image)
{
    // The member is public in the C++ struct but is described as private, so the description and
    // the C++ access differ on purpose of the flag alone; the same holds for the two structs
    // below.
    image.Add<NetworkPlayer>("VeltoEngine", "NetworkPlayer",
                             [](ambrel::ClassBuilder<NetworkPlayer>& c)
                             { c.Field("index", &NetworkPlayer::index, ambrel::kFieldPrivate); });
    image.Add<NetworkViewID>("VeltoEngine", "NetworkViewID",
                             [](ambrel::ClassBuilder<NetworkViewID>& c)
                             {
                                 // The builder parameter and the last field share the name c; the
                                 // qualified &NetworkViewID::c keeps them apart. The three fields
                                 // are 4 bytes each, at offsets 0, 4 and 8, which gives the 12
                                 // bytes the header asserts.
                                 c.Field("a", &NetworkViewID::a, ambrel::kFieldPrivate)
                                     .Field("b", &NetworkViewID::b, ambrel::kFieldPrivate)
                                     .Field("c", &NetworkViewID::c, ambrel::kFieldPrivate);
                             });
    image.Add<NetworkMessageInfo>("VeltoEngine", "NetworkMessageInfo",
                                  [](ambrel::ClassBuilder<NetworkMessageInfo>& c)
                                  {
                                      // Two of these fields are themselves structs described
                                      // above. The time takes bytes 0 to 7, the sender 8 to 11 and
                                      // the view ID 12 to 23, 24 in all with no padding.
                                      // Reordering the members would move these offsets while the
                                      // size check could still pass.
                                      c.Field("m_TimeStamp", &NetworkMessageInfo::m_TimeStamp, ambrel::kFieldPrivate)
                                          .Field("m_Sender", &NetworkMessageInfo::m_Sender, ambrel::kFieldPrivate)
                                          .Field("m_ViewID", &NetworkMessageInfo::m_ViewID, ambrel::kFieldPrivate);
                                  });
    image.Add<NetworkConnectionError>("VeltoEngine", "NetworkConnectionError",
                                      [](ambrel::ClassBuilder<NetworkConnectionError>& c)
                                      {
                                          using E = NetworkConnectionError;
                                          // The values are neither dense nor all positive: they
                                          // run from -5 to 73 with gaps, for example none at -4 or
                                          // -1. So each name is paired with its own enumerator,
                                          // and the position in this chain says nothing about the
                                          // number.
                                          c.EnumValue("InternalConnectionFailed", E::InternalConnectionFailed)
                                              .EnumValue("ConnectCallFailed", E::ConnectCallFailed)
                                              .EnumValue("PeerStartFailed", E::PeerStartFailed)
                                              .EnumValue("NoError", E::NoError)
                                              .EnumValue("AttemptFailed", E::AttemptFailed)
                                              .EnumValue("AlreadyConnected", E::AlreadyConnected)
                                              .EnumValue("NoFreeIncomingConnections", E::NoFreeIncomingConnections)
                                              .EnumValue("PublicKeyMismatch", E::PublicKeyMismatch)
                                              .EnumValue("Banned", E::Banned)
                                              .EnumValue("InvalidPassword", E::InvalidPassword)
                                              .EnumValue("NatTargetNotConnected", E::NatTargetNotConnected)
                                              .EnumValue("NatTargetConnectionLost", E::NatTargetConnectionLost)
                                              .EnumValue("NatPunchthroughFailed", E::NatPunchthroughFailed);
                                      });
    image.Add<NetworkDisconnection>("VeltoEngine", "NetworkDisconnection",
                                    [](ambrel::ClassBuilder<NetworkDisconnection>& c)
                                    {
                                        // These are 19 and 20, numbers that NetworkConnectionError
                                        // leaves free between 18 and 21, so a raw code from one
                                        // enum never equals a constant of the other.
                                        c.EnumValue("Disconnected", NetworkDisconnection::Disconnected)
                                            .EnumValue("ConnectionLost", NetworkDisconnection::ConnectionLost);
                                    });
    image.Add<MasterServerEvent>("VeltoEngine", "MasterServerEvent",
                                 [](ambrel::ClassBuilder<MasterServerEvent>& c)
                                 {
                                     // Unlike the two enums above, these values run without gaps
                                     // from 0 to 4. Zero is a real event here, EmptyGameType, so a
                                     // zeroed value cannot be told from that event.
                                     c.EnumValue("EmptyGameType", MasterServerEvent::EmptyGameType)
                                         .EnumValue("EmptyGameName", MasterServerEvent::EmptyGameName)
                                         .EnumValue("HostNotRunning", MasterServerEvent::HostNotRunning)
                                         .EnumValue("Registered", MasterServerEvent::Registered)
                                         .EnumValue("HostListReceived", MasterServerEvent::HostListReceived);
                                 });
}
} // namespace VeltoEngine
