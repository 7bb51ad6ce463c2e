#pragma once
// The machinery of a driver cleaner: an error text and a log text, and the registry, file and access
// primitives the cleaning sequences are made of. Every registry path is relative to HKEY_LOCAL_MACHINE.

#include <windows.h>

#include <cstddef>
#include <string>
#include <vector>

class DriverCleaner
{
public:
    static constexpr std::size_t errorTextCapacity = 1024;
    static constexpr std::size_t logTextCapacity = 10240;
    static constexpr std::size_t registryTextSize = 256;

    DriverCleaner();
    DriverCleaner(const DriverCleaner&) = delete;
    DriverCleaner& operator=(const DriverCleaner&) = delete;

    virtual int cleanRegistry(const char* deviceId, const char* serviceName, const char* uninstallPrefix) = 0;
    virtual int cleanFiles(const char* deviceId, const char* sysName, const char* reserved1,
                           const char* reserved2, const char* infList, const char* reserved3,
                           const char* reserved4, const char* reserved5) = 0;
    virtual ~DriverCleaner();

    // The two texts; the addresses stay the same for the object's whole life.
    const char* errorText() const { return errors; }
    const char* logText() const { return log; }
    void clearTexts();

    bool valueHasPrefix(const std::string& key, const std::string& subkey, const char* valueName,
                        const std::string& prefix);
    bool readDriverValue(const std::string& key, const std::string& subkey, char (&driver)[registryTextSize]);
    LONG deleteKeyTree(const std::string& key, const std::string& subkey);
    void grantTreeAccess(const std::string& path);
    void grantKeyAccess(const std::string& path);
    void deleteSubkeysWithPrefix(const std::string& key, const std::string& prefix);
    void deleteSubkeysByValue(const std::string& key, const char* valueName, const std::string& prefix);
    void deleteValuesInSubkeys(const std::string& key, const std::string& prefix);
    void deleteValuesWithPrefix(const std::string& key, const std::string& subkey, const std::string& prefix);
    void deleteClassKeysOfDevices(const std::string& devices, const std::string& devicePrefix,
                                  const std::string& classKey);
    void deleteClassKeyOfInstance(const std::string& device, const std::string& classKey);
    bool registryValueExists(const std::string& key, const char* valueName, const std::string& prefix);
    bool fileExists(const std::string& path);
    void deleteFile(const std::string& path);
    void deleteFilesInFolder(const std::string& folder);
    void deleteDriverStoreFolders(const std::string& list);
    void deleteOemInfsContaining(const std::string& deviceId);

    // The Windows folder followed by a backslash; false, with an error line, when it cannot be had.
    bool windowsFolder(std::string& folder);

protected:
    void addError(const std::string& line);
    void addLog(const std::string& line);

private:
    // An access list that grantKeyAccess replaced, to be put back when the deletion fails anyway.
    struct ReplacedAccess
    {
        std::string path;
        std::vector<BYTE> descriptor;
    };

    bool emptyPrefix(const std::string& prefix, const std::string& key);
    // Opens a key to read its subkeys; null, with a "can't open key" error, when it cannot.
    HKEY openScannedKey(const std::string& key);
    void restoreReplacedAccess();

    char errors[errorTextCapacity];
    char log[logTextCapacity];
    std::size_t errorsLength = 0;
    std::size_t logLength = 0;
    std::vector<ReplacedAccess> replacedAccess;
};
