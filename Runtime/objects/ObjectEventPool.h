#pragma once
// The pool of event-list nodes of every Object: 32-byte blocks in 4096-byte
// chunks under the Manager label. Main thread only (the pool takes no lock).
#include "Runtime/objects/BaseObject.h"

// Runtime initialisation (order 0): creates the pool unless it exists.
void CreateObjectEventPool(void* userData);
// Runtime clean-up: destroys it.
void DestroyObjectEventPool(void* userData);
