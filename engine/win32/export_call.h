// The boundary between the installer and the component's own code: a call of a
// self-registration export that no exception can escape from.
#pragma once

#include <windows.h>

#include "platform.h"

namespace engine {

// A COM self-registration entry point: no arguments, HRESULT, stdcall.
using SelfRegistrationEntry = HRESULT(__stdcall*)();

// Calls `entry` and reports Returned with its HRESULT, or Faulted with the code
// and address of an exception that escaped it (an access violation, an exception
// raised with RaiseException, a C++ exception thrown out of the DLL). Exceptions
// that the component raises and handles itself are its own business and pass
// unnoticed; only what would leave the export reaches this boundary. The
// component's own cleanup handlers run before the call returns. One thread's
// call never catches another thread's exception.
ExportOutcome CallGuarded(SelfRegistrationEntry entry);

}  // namespace engine
