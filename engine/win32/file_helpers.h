// What the Win32 platform's file operations share: the installer's paths for
// the wide calls, and the attributes that stand in the way of replacing or
// deleting a file.
#pragma once

#include <windows.h>

#include <string>

namespace engine {

// The file calls refuse a path of MAX_PATH characters or more. For such an
// absolute path, *wide receives its "\\?\" form, and the answer is true;
// false means the call can take the path as it is.
bool NeedsExtendedLengthPath(const std::string& path, std::wstring* wide);

// The path for a wide call: in UTF-16, in its "\\?\" form where it needs one.
std::wstring WidePathForCall(const std::string& path);

// Read-only, hidden and system: what keeps a file from being overwritten or deleted.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

// The file's attributes, and setting them, through the wide call where the path needs it.
DWORD AttributesOf(const std::string& path);
bool SetAttributes(const std::string& path, DWORD attributes);

// The read-only, hidden and system attributes taken off an existing file, so
// that it can be overwritten or deleted; *before receives what it had (0 when
// there was nothing to take off or no such file). RestoreAttributes puts them
// back where the operation failed after all.
void ClearKeptAttributes(const std::string& path, DWORD* before);
void RestoreAttributes(const std::string& path, DWORD before);

// The LOAD_LIBRARY_SEARCH_* flags exist where AddDllDirectory does (Windows 8,
// and Vista and 7 with update KB2533623); elsewhere LoadLibraryEx rejects them.
bool HasSearchFlags();

// A system DLL the installer does not import (so that a DLL of that name
// beside it is never taken instead), loaded from the system directory: with
// LOAD_LIBRARY_SEARCH_SYSTEM32, or where LoadLibraryEx rejects that flag, by
// its full path there. Null where it cannot be loaded.
HMODULE LoadSystemLibrary(const wchar_t* name);

// The identity of a file (not a directory) that exists, by its UTF-16 path;
// opened without asking any access, so also a file that another process
// holds open without sharing, or has loaded. Two files are one where their
// volume and file index agree.
bool ReadFileIdentity(const std::wstring& path, BY_HANDLE_FILE_INFORMATION* info);
bool SameFileIdentity(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b);

}  // namespace engine
