#pragma once
// The script attribute manager: the engine-wide object that stands for the
// script side's attribute facts (required components, one-per-object rules,
// default execution order) from engine start to engine stop. It holds no
// state: the facts are asked of the script side when they are needed, through
// the core script class cache. It lives under its own memory label, so the
// label shows that the engine is running.

// Makes it at engine start; a second call keeps the one there is.
void CreateScriptAttributeManager();
// Frees it at engine stop; without one nothing happens.
void DestroyScriptAttributeManager();
bool ScriptAttributeManagerExists();
