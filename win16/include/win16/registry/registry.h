// KERNEL: the registry calls the module makes. Keys are opened by path under a predefined root
// or under a key opened before; an open key is a number handed out by the platform, valid until
// RegCloseKey. Key paths use "\" between components and are not case-sensitive. RegOpenKey
// never creates a key.
#pragma once

#include "win16/kernel/types.h"

// Predefined roots.
constexpr HKEY HKEY_CLASSES_ROOT = 0x80000000, HKEY_CURRENT_USER = 0x80000001, HKEY_USERS = 0x80000003,
               HKEY_CURRENT_CONFIG = 0x80000005, HKEY_DYN_DATA = 0x80000006;

// Value types (REG_SZ is with the other KERNEL numbers in types.h).
constexpr DWORD REG_NONE = 0, REG_EXPAND_SZ = 2, REG_BINARY = 3, REG_DWORD = 4, REG_MULTI_SZ = 7;

// Results besides ERROR_SUCCESS, ERROR_FILE_NOT_FOUND and ERROR_MORE_DATA.
constexpr LONG ERROR_INVALID_HANDLE = 6;      // the key handle is not open
constexpr LONG ERROR_INVALID_PARAMETER = 87;  // a required pointer is null, or a name is unusable
constexpr LONG ERROR_CANTWRITE = 1013;        // the change could not be stored; nothing changed
constexpr LONG ERROR_KEY_DELETED = 1018;      // the open key has been deleted since it was opened

// Opens `subKey` (null or "" for `key` itself) below `key`. On success *result is a new handle.
LONG RegOpenKey(HKEY key, const char* subKey, HKEY* result);
// Reads the value `name` (null or "" for the key's default value). With `data`, *cbData is the
// buffer size on entry; the data is copied only when it fits, else the answer is ERROR_MORE_DATA
// and the buffer is left as it was. Without `data`, only the size is asked for. In every answer
// but ERROR_FILE_NOT_FOUND *cbData is the value's size and *type (when given) its type.
// `reserved` is not used.
LONG RegQueryValueEx(HKEY key, const char* name, DWORD* reserved, DWORD* type, BYTE* data, DWORD* cbData);
// Stores exactly `cbData` bytes as the value `name` of `key`, with its type. The store is saved
// before the call returns; when that fails the value stays as it was and the answer is
// ERROR_CANTWRITE. `reserved` is not used.
LONG RegSetValueEx(HKEY key, const char* name, DWORD reserved, DWORD type, const BYTE* data, DWORD cbData);
// Closes an open key. Closing a predefined root succeeds and changes nothing.
LONG RegCloseKey(HKEY key);
