#pragma once
// Deferred destruction: an owner whose objects may be deleted while their own
// work is still on the stack (a camera deleted by a script message its render
// sends) installs a query. A delete asks it after the object was unregistered
// (its ID no longer resolves, its clean-up ran); true keeps the memory and the
// destructor for later, when the owner calls DeleteObjectAfterUnregister.
// Main thread; one query, installed at class set-up.
class Object;

using DeferDestructionQuery = bool (*)(Object* object);
void SetDeferDestructionQuery(DeferDestructionQuery query);
DeferDestructionQuery GetDeferDestructionQuery();
