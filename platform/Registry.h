#pragma once
// A registry object for one short task: it opens one key below its root key, reads or writes
// values in it, and closes the key when it goes away.

#include "platform/Exception.h"
#include "platform/Handles.h"

#include <windows.h>

#include <cstdint>
#include <string>

class ERegistryException : public Exception {
public:
    using Exception::Exception;
};

// The advapi32 functions that TRegistry calls. Everything goes through this table, so that a test
// can watch the calls and pass them on to the real registry.
struct RegistryApi {
    decltype(&::RegOpenKeyExA) OpenKeyEx;
    decltype(&::RegQueryValueExA) QueryValueEx;
    decltype(&::RegSetValueExA) SetValueEx;
    decltype(&::RegCloseKey) CloseKey;
};

// The table in use; it starts out as the real advapi32 functions.
RegistryApi& Advapi();

// Closes a key through the table in use.
LONG CloseRegistryKey(HKEY key);

using UniqueHKey = UniqueHandle<HKEY, &CloseRegistryKey>;

class TRegistry {
public:
    // Root key HKEY_CURRENT_USER, no current key; access is the mask that opens use.
    explicit TRegistry(REGSAM access);

    HKEY RootKey() const { return m_root; }
    HKEY CurrentKey() const { return m_current.get(); }

    // Opens key without creating it. A leading backslash makes the path start at the root key.
    // Returns whether the key is now open; after a failure there is no current key.
    bool OpenKey(const std::string& key);

    // Reads a REG_DWORD value of the current key as a signed 32-bit integer.
    int32_t ReadInteger(const std::string& name) const;

    // Writes value as a REG_DWORD value of the current key, creating or replacing the value.
    void WriteInteger(const std::string& name, int32_t value) const;

private:
    HKEY m_root = HKEY_CURRENT_USER; // predefined: never closed
    REGSAM m_access;
    UniqueHKey m_current;
};
