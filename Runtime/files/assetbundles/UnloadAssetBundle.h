#pragma once
// Unloads a bundle: takes it out of the registry, unties (or, with
// unloadAllLoadedObjects, destroys) the objects loaded from its files, destroys
// the bundle object, closes its files, unmounts its archive and deletes its
// temporary folder. A bundle whose archive is already gone is only taken out of
// the registry (logged).
class AssetBundle;

void UnloadAssetBundle(AssetBundle* bundle, bool unloadAllLoadedObjects);
