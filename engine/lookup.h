#pragma once

#include <string>

#include "platform.h"

namespace engine {

// Is the component registered for the machine, and which DLL does its
// registration name? Read from the machine's own classes only
// (HKEY_LOCAL_MACHINE\Software\Classes): the ProgID's CLSID value gives the
// class id, and the default value of CLSID\{class id}\InprocServer32 the file.
// The installer runs elevated and installs for the whole machine: an entry in
// the user's own classes, which the merged HKEY_CLASSES_ROOT would let win and
// any of the user's programs can write, never decides what it loads,
// unregisters or deletes.
// True when the class key could be opened and its default value read as a
// string; *path then holds that value, which may be empty. A REG_EXPAND_SZ
// value is expanded, as COM expands it before it loads the file, with the
// machine's own variables (environment.h): *path is the file meant. Otherwise false, *path untouched, and nothing reported: every
// failure (unregistered ProgID, a class id that is no class id, unreadable or
// wrongly typed value) means "not registered". Only reads the registry.
// `pathExact` (optional) tells, when the answer is true, whether *path is the
// file meant: false when the stored path, or what it expands to, holds
// characters that the ANSI code page cannot represent, so *path (with the
// system's stand-ins for them) names no file or another. Such a path must not
// be acted on.
//
// Where the ProgID gives no class in this process's view of the classes (the
// ProgID's key is shared by the 32-bit and 64-bit views, a class's is not, so
// the other bitness's uninstall may have taken it), `search` ScanToo also
// finds the class by its own keys: the first key below CLSID whose ProgID or
// VersionIndependentProgID subkey names Quessam.Torvelink (any case) and that
// has an InprocServer32 key. That scan reads every class of the machine: it
// runs only where it can find this installer's registration, where the
// system directory holds quesvel.dll.
enum class ClassSearch { ProgIdOnly, ScanToo };
bool FindRegisteredServer(Platform& platform, std::string* path, bool* pathExact = nullptr,
                          ClassSearch search = ClassSearch::ProgIdOnly);

// What FindRegisteredServer finds, with the class id it found it under.
struct Registration {
    std::string classId;  // registry text, upper-case digits
    std::string path;
    bool pathExact = true;
};
bool FindRegistration(Platform& platform, ClassSearch search, Registration* registration);

// The two halves of the lookup: the class id the ProgID names in the
// machine's classes (registry text, upper-case digits), and the file that a
// class's InprocServer32 names there (as above). Each false when there is
// none, also for any failure.
bool FindRegisteredClassId(Platform& platform, std::string* classId);
bool FindClassServer(Platform& platform, const std::string& classId, std::string* path, bool* pathExact = nullptr);

// The default value of an open key read as a string: empty when it has none or
// its size is 0; REG_SZ or REG_EXPAND_SZ data up to its first NUL. False for
// any other type or a failing read. *exact as for FindRegisteredServer;
// *expandable is true for REG_EXPAND_SZ data.
bool ReadDefaultValueAsString(RegistryKey& key, std::string* value, bool* exact, bool* expandable);

// The registry text of a class id, as the ProgID's CLSID value holds it:
// braces around 8-4-4-4-12 hexadecimal digits of either case. *classId gets it
// with upper-case digits, as the CLSID key is looked up. False for any other
// text, which names no class.
bool CanonicalClassId(const std::string& text, std::string* classId);

}  // namespace engine
