#pragma once
// Sending one message to every active game object (the player's focus, pause
// and quit notices). The instance IDs are collected first and each is looked up
// again before its send, because a receiver may destroy other objects.
// Main thread only.
#include <cstdint>

class ScriptMessageId;
struct MessageData;

void SendMessageToActiveGameObjects(const ScriptMessageId& message, MessageData& data);
// The same with one bool argument.
void SendMessageToActiveGameObjects(const ScriptMessageId& message, bool value);
