/*
 * Implements TRegistry through the table Advapi returns, so each open, query, write and close uses
 * whatever table is in place at the moment of the call. The current key is a UniqueHKey that
 * closes through CloseRegistryKey. Integers are joined and split byte by byte in little-endian
 * order.
 */
#include "platform/Registry.h"

// A function-local static, set up on the first call; the reference lets a test replace entries.
RegistryApi& Advapi() {
    static RegistryApi api{&::RegOpenKeyExA, &::RegQueryValueExA, &::RegSetValueExA,
                           &::RegCloseKey};
    return api;
}

LONG CloseRegistryKey(HKEY key) {
    return Advapi().CloseKey(key);
}

TRegistry::TRegistry(REGSAM access) : m_access(access) {}

bool TRegistry::OpenKey(const std::string& key) {
    std::string path = key;
    // The path must be relative to m_root, so one leading backslash goes: "\Software\X" becomes
    // "Software\X".
    if (!path.empty() && path.front() == '\\') path.erase(0, 1);
    HKEY opened = nullptr;
    // Resetting first is what leaves no current key when the open fails.
    m_current.reset();
    if (Advapi().OpenKeyEx(m_root, path.c_str(), 0, m_access, &opened) != ERROR_SUCCESS)
        return false;
    m_current.reset(opened);
    return true;
}

int32_t TRegistry::ReadInteger(const std::string& name) const {
    // A REG_DWORD may hold fewer than 4 bytes; the bytes the registry does not deliver stay zero.
    BYTE data[sizeof(int32_t)] = {};
    DWORD type = REG_NONE;
    DWORD size = sizeof data;
    if (Advapi().QueryValueEx(m_current.get(), name.c_str(), nullptr, &type, data, &size) !=
        ERROR_SUCCESS)
        throw ERegistryException("Failed to get data for '" + name + "'");
    if (type != REG_DWORD) throw ERegistryException("Invalid data type for '" + name + "'");
    // data[3] is widened to unsigned before the shift so it cannot reach the sign bit of int.
    // Bytes FF FF FF FF give -1.
    return static_cast<int32_t>(data[0] | data[1] << 8 | data[2] << 16 |
                                static_cast<uint32_t>(data[3]) << 24);
}

void TRegistry::WriteInteger(const std::string& name, int32_t value) const {
    // The bit pattern is kept, so -1 is written as FF FF FF FF.
    const auto bits = static_cast<uint32_t>(value);
    const BYTE data[sizeof bits] = {BYTE(bits), BYTE(bits >> 8), BYTE(bits >> 16),
                                    BYTE(bits >> 24)};
    if (Advapi().SetValueEx(m_current.get(), name.c_str(), 0, REG_DWORD, data, sizeof data) !=
        ERROR_SUCCESS)
        throw ERegistryException("Failed to set data for '" + name + "'");
}
