#pragma once
// The platform's cloud key-value store, simulated. Off the device no cloud
// exists: values live in this process only, Synchronize answers false, and
// the three notifications fire only when a test (or a tool) says another
// device or account changed something. Handlers are plain functions, so the
// store holds nothing of the script world. Main thread only.
#include <string>
#include <vector>

namespace plugins
{
class CloudKeyValueStore
{
public:
    using KeysHandler = void (*)(const std::vector<std::string>& keys);
    using AccountHandler = void (*)();
    using DocumentsHandler = void (*)(const std::vector<std::string>& documents);

    // Asks the platform to exchange the store with the cloud; false here.
    static bool Synchronize();
    // "" for a key that is not stored.
    static std::string GetString(const std::string& key);
    static void SetString(const std::string& key, const std::string& value);
    // Every stored key, in the order first stored.
    static std::vector<std::string> AllKeys();

    // Adding a handler twice keeps one; removing one not added does nothing.
    static void AddKeysChanged(KeysHandler handler);
    static void RemoveKeysChanged(KeysHandler handler);
    static void AddAccountChanged(AccountHandler handler);
    static void RemoveAccountChanged(AccountHandler handler);
    static void AddDocumentsUpdated(DocumentsHandler handler);
    static void RemoveDocumentsUpdated(DocumentsHandler handler);

    // Another device stored these values: they are written, then the
    // key-changed notification names them.
    static void SimulateRemoteChange(const std::vector<std::pair<std::string, std::string>>& values);
    static void SimulateAccountChange();
    static void SimulateDocumentsUpdate(const std::vector<std::string>& documents);

    static int SynchronizeCount();
    // Empties the store and the count; handlers stay (static set-up adds them).
    static void Reset();
};
} // namespace plugins
