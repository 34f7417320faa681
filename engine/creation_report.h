// Whether the programs that use the component can create it: what a script's
// CreateObject("Quessam.Torvelink") or a program's CoCreateInstance does,
// which a successful registration does not prove. Programs of the installer's
// own bitness are asked for real (Platform::CheckCreation, in a process of its
// own); on 64-bit Windows those of the other bitness are judged from their
// registry view and the file it names, read as data.
#pragma once

#include "installer_view.h"
#include "lookup.h"
#include "platform.h"

namespace engine {

// What the creation check told of the installer's own bitness.
enum class Creation {
    NotAsked,  // nothing of this bitness to ask: its registration or its file is missing
    Created,
    NotCreated,  // a definite no: not registered, no class factory, an error, a fault, a hang
    Unknown,     // the user's own classes stand in the way, or the check could not run
};

// The lines of the state page after its own, one for each bitness (32 ビット
// first, then 64 ビット; on 32-bit Windows only 32 ビット): that its programs
// can create Quessam.Torvelink (one line for both where both can, in-process),
// can through a DLL surrogate, or cannot, and why. `registration`: the
// component's registration in the installer's view of the classes (lookup.h);
// null where there is none. Nothing at all where neither view registers it.
Creation ReportCreation(Platform& platform, ReportLog& memo, const Registration* registration);

// After a successful install: one line, only where programs of the
// installer's own bitness cannot create the class (or it could not be
// checked, or the user's own classes stand in the way).
void ReportCreationAfterInstall(Platform& platform, ReportLog& memo);

}  // namespace engine
