/* A minimal COM in-process server with the identity of the real component:
 * ProgID "Quessam.Torvelink", a class id of its own (COMPONENT_CLASS_ID, given
 * by the build). DllRegisterServer writes its registration under
 * HKEY_CLASSES_ROOT, naming its own file; DllUnregisterServer removes it.
 *
 * The build makes the well-behaved sample from this file and, by choosing what
 * each export does (REGISTER_BEHAVIOUR, UNREGISTER_BEHAVIOUR below), each
 * misbehaving variant. */
#include <windows.h>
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

static HRESULT Unregister(void) {
    /* Children first: RegDeleteKey removes only keys without subkeys. Keys
     * already gone are no failure. */
    if (DeleteKey(CLASS_KEY "\\InprocServer32") != ERROR_SUCCESS || DeleteKey(CLASS_KEY "\\ProgID") != ERROR_SUCCESS ||
        DeleteKey(CLASS_KEY) != ERROR_SUCCESS || DeleteKey(PROG_ID "\\CLSID") != ERROR_SUCCESS ||
        DeleteKey(PROG_ID) != ERROR_SUCCESS) {
        return SELFREG_E_CLASS;
    }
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

STDAPI DllGetClassObject(REFCLSID classId, REFIID interfaceId, LPVOID* object) {
    (void)classId;
    (void)interfaceId;
#ifdef COMPONENT_NEEDS_MISSING_FUNCTION
    /* Never called by the tests: the import is what counts. */
    if (!object) return (HRESULT)TorvelinkNoSuchFunction();
#endif
    if (object) *object = NULL;
    return CLASS_E_CLASSNOTAVAILABLE;
}

STDAPI DllCanUnloadNow(void) { return S_OK; }
