/* A small COM in-process server with the identity of the real component:
 * ProgID "Quessam.Torvelink", a class id of its own (COMPONENT_CLASS_ID, given
 * by the build). DllRegisterServer writes its registration under
 * HKEY_CLASSES_ROOT, naming its own file; DllUnregisterServer removes it.
 * Programs create its class as they create any: a script's
 * CreateObject("Quessam.Torvelink") gets an object with IDispatch, whose
 * method Echo(text) gives the text back and whose property Version is "1.0".
 *
 * The build makes the well-behaved sample from this file and, by choosing what
 * each export does (REGISTER_BEHAVIOUR, UNREGISTER_BEHAVIOUR below) and what
 * its class factory does (FACTORY_BEHAVIOUR), each misbehaving variant. */
#include <windows.h>
#include <oleauto.h>
#include <olectl.h>

#include <string.h>

#ifndef COMPONENT_CLASS_ID
#error "the build gives the component's class id"
#endif

#define PROG_ID "Quessam.Torvelink"
#define CLASS_KEY "CLSID\\" COMPONENT_CLASS_ID

#ifdef COMPONENT_NEEDS_MARKER
/* From torvmark.dll: this component cannot load unless that DLL is found. */
int TorvelinkMarker(void);
#endif
#ifdef COMPONENT_NEEDS_LINK
/* From torvlink.dll, which needs torvmark.dll in turn. */
int TorvelinkLink(void);
#endif
#ifdef COMPONENT_DELAY_LOADS_MARKER
/* From torvmark.dll, loaded only when this is first called (the build links
 * it delay-loaded): the component loads and registers without that DLL, and
 * fails only when its class is made. */
int TorvelinkMarker(void);
#endif
#ifdef COMPONENT_NEEDS_MISSING_FUNCTION
/* Imported from kernel32.dll, which has no such function (the build makes an
 * import library that says it has): as a component built for a newer Windows
 * meets an older one. Windows refuses to load the DLL (error 127). */
__declspec(dllimport) int TorvelinkNoSuchFunction(void);
#endif

static HMODULE self;

#ifdef COMPONENT_RECORDS_LOAD
/* Leaves "<its own path>.loaded" behind: proof that its code ran in the
 * process that loaded it (as an administrator's, when that one is elevated). */
static void RecordLoad(void) {
    char path[4096];
    DWORD length = GetModuleFileNameA(self, path, sizeof path - 8);
    if (length == 0 || length >= sizeof path - 8) return;
    lstrcatA(path, ".loaded");
    HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
}
#endif

#ifdef COMPONENT_RECORDS_DESKTOP
/* Leaves "<its own path>.desktop" behind, holding "<window station>\<desktop>"
 * of the thread that makes its object: where a program that creates it runs. */
static void RecordDesktop(void) {
    char path[4096], station[256] = "", desktop[256] = "";
    DWORD length = GetModuleFileNameA(self, path, sizeof path - 9), written = 0;
    HANDLE file;
    if (length == 0 || length >= sizeof path - 9) return;
    lstrcatA(path, ".desktop");
    GetUserObjectInformationA(GetProcessWindowStation(), UOI_NAME, station, sizeof station - 1, NULL);
    GetUserObjectInformationA(GetThreadDesktop(GetCurrentThreadId()), UOI_NAME, desktop, sizeof desktop - 1, NULL);
    file = CreateFileA(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE) return;
    WriteFile(file, station, (DWORD)lstrlenA(station), &written, NULL);
    WriteFile(file, "\\", 1, &written, NULL);
    WriteFile(file, desktop, (DWORD)lstrlenA(desktop), &written, NULL);
    CloseHandle(file);
}
#endif

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    (void)reserved;
    if (reason == DLL_PROCESS_ATTACH) {
        self = instance;
#ifdef COMPONENT_RECORDS_LOAD
        RecordLoad();
#endif
#ifdef COMPONENT_INIT_FAILS
        /* Its initialisation fails: LoadLibrary answers error 1114. */
        return FALSE;
#endif
    }
    return TRUE;
}

static LONG SetString(const char* subKey, const char* name, const char* value) {
    HKEY key;
    LONG status = RegCreateKeyExA(HKEY_CLASSES_ROOT, subKey, 0, NULL, 0, KEY_WRITE, NULL, &key, NULL);
    if (status != ERROR_SUCCESS) return status;
    status = RegSetValueExA(key, name, 0, REG_SZ, (const BYTE*)value, (DWORD)strlen(value) + 1);
    RegCloseKey(key);
    return status;
}

static LONG DeleteKey(const char* subKey) {
    LONG status = RegDeleteKeyA(HKEY_CLASSES_ROOT, subKey);
    return status == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : status;
}

static void AccessViolation(void) {
    volatile int* volatile nowhere = NULL;
    *nowhere = 1;
}

static HRESULT Register(void) {
    static char path[4096];
    DWORD length = GetModuleFileNameA(self, path, sizeof path);
    if (length == 0 || length >= sizeof path) return SELFREG_E_CLASS;
    if (SetString(PROG_ID, NULL, "Torvelink") != ERROR_SUCCESS ||
        SetString(PROG_ID "\\CLSID", NULL, COMPONENT_CLASS_ID) != ERROR_SUCCESS ||
        SetString(CLASS_KEY, NULL, "Torvelink sample component") != ERROR_SUCCESS ||
        SetString(CLASS_KEY "\\ProgID", NULL, PROG_ID) != ERROR_SUCCESS ||
        SetString(CLASS_KEY "\\InprocServer32", NULL, path) != ERROR_SUCCESS ||
        SetString(CLASS_KEY "\\InprocServer32", "ThreadingModel", "Apartment") != ERROR_SUCCESS) {
        return SELFREG_E_CLASS;
    }
    return S_OK;
}

/* Whether the programs of the other bitness have the class registered: the
 * ProgID's key is one for both registry views (Windows 7 and later), the
 * class's is each view's own, so the ProgID stays as long as that view needs
 * it. On 32-bit Windows the flag names this view, whose class is gone by then. */
static BOOL OtherViewRegistersTheClass(void) {
#ifdef _WIN64
    const REGSAM otherView = KEY_WOW64_32KEY;
#else
    const REGSAM otherView = KEY_WOW64_64KEY;
#endif
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Classes\\" CLASS_KEY "\\InprocServer32", 0, KEY_READ | otherView,
                      &key) != ERROR_SUCCESS) {
        return FALSE;
    }
    RegCloseKey(key);
    return TRUE;
}

static HRESULT Unregister(void) {
    /* Children first: RegDeleteKey removes only keys without subkeys. Keys
     * already gone are no failure. */
    if (DeleteKey(CLASS_KEY "\\InprocServer32") != ERROR_SUCCESS || DeleteKey(CLASS_KEY "\\ProgID") != ERROR_SUCCESS ||
        DeleteKey(CLASS_KEY) != ERROR_SUCCESS) {
        return SELFREG_E_CLASS;
    }
    if (OtherViewRegistersTheClass()) return S_OK;
    if (DeleteKey(PROG_ID "\\CLSID") != ERROR_SUCCESS || DeleteKey(PROG_ID) != ERROR_SUCCESS) return SELFREG_E_CLASS;
    return S_OK;
}

/* What an export does; the build picks one for each export of a variant. */
#define WORKS 0
#define RETURNS_S_FALSE 1  /* does its work, then answers S_FALSE */
#define RETURNS_E_FAIL 2   /* does nothing and answers E_FAIL */
#define ACCESS_VIOLATION 3 /* writes through a null pointer */
#define THROWS 4           /* raises what a C++ exception thrown out of an MSVC-built DLL raises */
#define PROBES_MEMORY 5    /* meets an access violation that the system handles inside IsBadReadPtr, then works */
#define SHOWS_A_BOX 6      /* shows a message box of its own (which runs a message loop), then works */
#define NEEDS_ERROR_MODE 7 /* works only in a process whose error mode suppresses the system's error boxes */

#ifndef REGISTER_BEHAVIOUR
#define REGISTER_BEHAVIOUR WORKS
#endif
#ifndef UNREGISTER_BEHAVIOUR
#define UNREGISTER_BEHAVIOUR WORKS
#endif

static HRESULT Behave(int behaviour, HRESULT (*work)(void)) {
    HRESULT result;
    switch (behaviour) {
    case RETURNS_S_FALSE:
        result = work();
        return result == S_OK ? S_FALSE : result;
    case RETURNS_E_FAIL:
        return E_FAIL;
    case ACCESS_VIOLATION:
        AccessViolation();
        return S_OK;
    case THROWS:
        RaiseException(0xE06D7363, EXCEPTION_NONCONTINUABLE, 0, NULL);
        return S_OK;
    case PROBES_MEMORY:
        if (!IsBadReadPtr((const void*)(ULONG_PTR)16, sizeof(int))) return E_UNEXPECTED;
        return work();
    case SHOWS_A_BOX:
        MessageBoxA(NULL, "Torvelink test component", "quesvel", MB_OK);
        return work();
    case NEEDS_ERROR_MODE:
        if ((GetErrorMode() & SEM_FAILCRITICALERRORS) == 0) return E_UNEXPECTED;
        return work();
    default:
        return work();
    }
}

STDAPI DllRegisterServer(void) {
#ifdef COMPONENT_NEEDS_MARKER
    if (TorvelinkMarker() != 1) return E_UNEXPECTED;
#endif
#ifdef COMPONENT_NEEDS_LINK
    if (TorvelinkLink() != 1) return E_UNEXPECTED;
#endif
    return Behave(REGISTER_BEHAVIOUR, Register);
}

STDAPI DllUnregisterServer(void) { return Behave(UNREGISTER_BEHAVIOUR, Unregister); }

/* What the class factory does; the build picks one for each variant. */
#define FACTORY_WORKS 0
#define NO_FACTORY 1      /* DllGetClassObject answers CLASS_E_CLASSNOTAVAILABLE */
#define FACTORY_FAULTS 2  /* CreateInstance writes through a null pointer */
#define FACTORY_HANGS 3   /* CreateInstance never returns */

#ifndef FACTORY_BEHAVIOUR
#define FACTORY_BEHAVIOUR FACTORY_WORKS
#endif

/* Objects alive and locks held (IClassFactory::LockServer, the factory's own
 * references): the DLL may be unloaded only when both are 0. */
static LONG objects;
static LONG locks;

/* ---- The object: IDispatch, with its names and calls answered by hand. ---- */
enum { DISPID_ECHO = 1, DISPID_VERSION = 2 };

typedef struct {
    IDispatch dispatch;
    LONG references;
} Torvelink;

static HRESULT STDMETHODCALLTYPE ObjectQueryInterface(IDispatch* self, REFIID id, void** object) {
    if (!object) return E_POINTER;
    if (IsEqualIID(id, &IID_IUnknown) || IsEqualIID(id, &IID_IDispatch)) {
        *object = self;
        self->lpVtbl->AddRef(self);
        return S_OK;
    }
    *object = NULL;
    return E_NOINTERFACE;
}

static ULONG STDMETHODCALLTYPE ObjectAddRef(IDispatch* self) {
    return (ULONG)InterlockedIncrement(&((Torvelink*)self)->references);
}

static ULONG STDMETHODCALLTYPE ObjectRelease(IDispatch* self) {
    LONG left = InterlockedDecrement(&((Torvelink*)self)->references);
    if (left == 0) {
        HeapFree(GetProcessHeap(), 0, self);
        InterlockedDecrement(&objects);
    }
    return (ULONG)left;
}

static HRESULT STDMETHODCALLTYPE ObjectGetTypeInfoCount(IDispatch* self, UINT* count) {
    (void)self;
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
}

static HRESULT STDMETHODCALLTYPE ObjectGetTypeInfo(IDispatch* self, UINT index, LCID locale, ITypeInfo** info) {
    (void)self;
    (void)index;
    (void)locale;
    if (info) *info = NULL;
    return DISP_E_BADINDEX;
}

static HRESULT STDMETHODCALLTYPE ObjectGetIDsOfNames(IDispatch* self, REFIID unused, LPOLESTR* names, UINT count,
                                                     LCID locale, DISPID* ids) {
    HRESULT result = S_OK;
    UINT i;
    (void)self;
    (void)unused;
    (void)locale;
    for (i = 0; i < count; ++i) {
        if (lstrcmpiW(names[i], L"Echo") == 0) {
            ids[i] = DISPID_ECHO;
        } else if (lstrcmpiW(names[i], L"Version") == 0) {
            ids[i] = DISPID_VERSION;
        } else {
            ids[i] = DISPID_UNKNOWN;
            result = DISP_E_UNKNOWNNAME;
        }
    }
    return result;
}

static HRESULT STDMETHODCALLTYPE ObjectInvoke(IDispatch* self, DISPID id, REFIID unused, LCID locale, WORD flags,
                                              DISPPARAMS* parameters, VARIANT* result, EXCEPINFO* exception,
                                              UINT* wrongArgument) {
    VARIANT text;
    HRESULT converted;
    (void)self;
    (void)unused;
    (void)locale;
    (void)exception;
    if (parameters->cNamedArgs > 0) return DISP_E_NONAMEDARGS;
    switch (id) {
    case DISPID_ECHO:
        if (!(flags & DISPATCH_METHOD)) return DISP_E_MEMBERNOTFOUND;
        if (parameters->cArgs != 1) return DISP_E_BADPARAMCOUNT;
        /* A script passes its variables by reference: the conversion follows it. */
        VariantInit(&text);
        converted = VariantChangeType(&text, &parameters->rgvarg[0], 0, VT_BSTR);
        if (FAILED(converted)) {
            if (wrongArgument) *wrongArgument = 0;
            return DISP_E_TYPEMISMATCH;
        }
        if (result) {
            *result = text;
        } else {
            VariantClear(&text);
        }
        return S_OK;
    case DISPID_VERSION:
        if (!(flags & DISPATCH_PROPERTYGET)) return DISP_E_MEMBERNOTFOUND;
        if (parameters->cArgs != 0) return DISP_E_BADPARAMCOUNT;
        if (result) {
            VariantInit(result);
            result->vt = VT_BSTR;
            result->bstrVal = SysAllocString(L"1.0");
            if (!result->bstrVal) return E_OUTOFMEMORY;
        }
        return S_OK;
    default:
        return DISP_E_MEMBERNOTFOUND;
    }
}

static IDispatchVtbl objectMethods = {ObjectQueryInterface, ObjectAddRef,        ObjectRelease, ObjectGetTypeInfoCount,
                                      ObjectGetTypeInfo,    ObjectGetIDsOfNames, ObjectInvoke};

/* ---- The class factory: one for the life of the DLL. ---- */
static HRESULT STDMETHODCALLTYPE FactoryQueryInterface(IClassFactory* self, REFIID id, void** object) {
    if (!object) return E_POINTER;
    if (IsEqualIID(id, &IID_IUnknown) || IsEqualIID(id, &IID_IClassFactory)) {
        *object = self;
        self->lpVtbl->AddRef(self);
        return S_OK;
    }
    *object = NULL;
    return E_NOINTERFACE;
}

static ULONG STDMETHODCALLTYPE FactoryAddRef(IClassFactory* self) {
    (void)self;
    return (ULONG)InterlockedIncrement(&locks);
}

static ULONG STDMETHODCALLTYPE FactoryRelease(IClassFactory* self) {
    (void)self;
    return (ULONG)InterlockedDecrement(&locks);
}

static HRESULT STDMETHODCALLTYPE FactoryCreateInstance(IClassFactory* self, IUnknown* outer, REFIID id, void** object) {
    Torvelink* made;
    HRESULT result;
    (void)self;
    if (!object) return E_POINTER;
    *object = NULL;
    if (outer) return CLASS_E_NOAGGREGATION;
#ifdef COMPONENT_RECORDS_DESKTOP
    RecordDesktop();
#endif
#if FACTORY_BEHAVIOUR == FACTORY_FAULTS
    AccessViolation();
#elif FACTORY_BEHAVIOUR == FACTORY_HANGS
    Sleep(INFINITE);
#endif
#ifdef COMPONENT_DELAY_LOADS_MARKER
    if (TorvelinkMarker() != 1) return E_UNEXPECTED;
#endif
    made = (Torvelink*)HeapAlloc(GetProcessHeap(), 0, sizeof *made);
    if (!made) return E_OUTOFMEMORY;
    made->dispatch.lpVtbl = &objectMethods;
    made->references = 1;
    InterlockedIncrement(&objects);
    result = ObjectQueryInterface(&made->dispatch, id, object);
    ObjectRelease(&made->dispatch);
    return result;
}

static HRESULT STDMETHODCALLTYPE FactoryLockServer(IClassFactory* self, BOOL lock) {
    (void)self;
    if (lock) {
        InterlockedIncrement(&locks);
    } else {
        InterlockedDecrement(&locks);
    }
    return S_OK;
}

static IClassFactoryVtbl factoryMethods = {FactoryQueryInterface, FactoryAddRef, FactoryRelease,
                                           FactoryCreateInstance, FactoryLockServer};
static IClassFactory factory = {&factoryMethods};

STDAPI DllGetClassObject(REFCLSID classId, REFIID interfaceId, LPVOID* object) {
    CLSID ours;
#ifdef COMPONENT_NEEDS_MISSING_FUNCTION
    /* Never called by the tests: the import is what counts. */
    if (!object) return (HRESULT)TorvelinkNoSuchFunction();
#endif
    if (!object) return E_POINTER;
    *object = NULL;
    if (FACTORY_BEHAVIOUR == NO_FACTORY || FAILED(CLSIDFromString(L"" COMPONENT_CLASS_ID, &ours)) ||
        !IsEqualCLSID(classId, &ours)) {
        return CLASS_E_CLASSNOTAVAILABLE;
    }
    return FactoryQueryInterface(&factory, interfaceId, object);
}

STDAPI DllCanUnloadNow(void) { return objects == 0 && locks == 0 ? S_OK : S_FALSE; }
