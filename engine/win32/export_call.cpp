#include "export_call.h"

#include <cstddef>
#include <cstdint>

// Why a frame-based handler and not a vectored one: a vectored handler sees every
// exception first, before the component's own handlers, so it would take for a
// fault what the component (or a system call it makes, such as IsBadReadPtr, or
// an MSVC-built DLL catching its own C++ exception) handles itself. A handler
// registered on the frame that calls the export is asked only when the search
// for a handler has passed every frame of the component, which is exactly "the
// exception escapes the export". mingw's g++ has no __try/__except, so each
// target registers that handler in its own way below; both then unwind the
// component's frames with the system's unwinder, so its cleanup handlers run.

namespace engine {

namespace {

// What the handler fills in when an exception escapes the export. The x86_64
// trampoline below reads `entry` and writes `result` at fixed offsets.
struct GuardedCall {
    SelfRegistrationEntry entry;
    HRESULT result;
    DWORD faultCode;
    void* faultAddress;
};
static_assert(offsetof(GuardedCall, entry) == 0, "the trampoline calls through offset 0");
static_assert(offsetof(GuardedCall, result) == sizeof(void*), "the trampoline stores the result after the entry");

bool IsSearchPass(const EXCEPTION_RECORD* record) {
    // Asked while the system searches for a handler, not while it unwinds (an
    // unwind that crosses this frame is not ours to stop).
    return (record->ExceptionFlags & (EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND)) == 0;
}

}  // namespace

}  // namespace engine

#if defined(__x86_64__)

// x86_64: exception handling is table-based. The trampoline declares the handler
// in its own unwind data (.seh_handler), the way a __try block of a Microsoft
// compiler does. The handler finds the GuardedCall through the trampoline's
// frame, lets RtlUnwindEx unwind the component's frames, and resumes at the
// landing pad with RAX = 1.
extern "C" {
int EngineGuardedCall(engine::GuardedCall* call);
void EngineGuardedCallLanding();
EXCEPTION_DISPOSITION EngineGuardedCallHandler(EXCEPTION_RECORD* record, void* frame, CONTEXT* context,
                                               DISPATCHER_CONTEXT* dispatch);
}

// Frame: 32 bytes of the callee's home space, then the GuardedCall pointer at
// RSP+32; 56 keeps RSP 16-byte aligned at the call. Without a frame register the
// establisher frame the handler receives is this RSP.
asm(R"(
    .text
    .globl EngineGuardedCall
    .def EngineGuardedCall; .scl 2; .type 32; .endef
    .seh_proc EngineGuardedCall
EngineGuardedCall:
    subq $56, %rsp
    .seh_stackalloc 56
    .seh_endprologue
    .seh_handler EngineGuardedCallHandler, @except
    movq %rcx, 32(%rsp)
    callq *(%rcx)
    movq 32(%rsp), %rcx
    movl %eax, 8(%rcx)
    xorl %eax, %eax
.Lengine_guarded_call_return:
    addq $56, %rsp
    ret
    .globl EngineGuardedCallLanding
EngineGuardedCallLanding:
    movl $1, %eax
    jmp .Lengine_guarded_call_return
    .seh_endproc
)");

constexpr std::ptrdiff_t kGuardedCallSlot = 32;

extern "C" EXCEPTION_DISPOSITION EngineGuardedCallHandler(EXCEPTION_RECORD* record, void* frame, CONTEXT* context,
                                                          DISPATCHER_CONTEXT* dispatch) {
    if (!engine::IsSearchPass(record)) return ExceptionContinueSearch;
    auto* call = *reinterpret_cast<engine::GuardedCall**>(static_cast<char*>(frame) + kGuardedCallSlot);
    call->faultCode = record->ExceptionCode;
    call->faultAddress = record->ExceptionAddress;
    RtlUnwindEx(frame, reinterpret_cast<void*>(&EngineGuardedCallLanding), record, reinterpret_cast<void*>(1),
                context, dispatch->HistoryTable);
    return ExceptionContinueSearch;  // not reached: RtlUnwindEx resumes at the landing pad
}

namespace engine {
namespace {
bool CallAndCatch(GuardedCall* call) { return EngineGuardedCall(call) != 0; }
}  // namespace
}  // namespace engine

#elif defined(__i386__)

// i386: exception handlers form a chain of records on the stack, headed by the
// thread's TIB. A record of our own goes in front of the chain for the length of
// the call; its handler unwinds the component's records with RtlUnwind and jumps
// back into the calling frame. (The program has no SafeSEH table, so the system
// accepts a handler in it.)
// Windows' x86 RtlUnwind does not keep the registers a caller may expect to
// survive a call: it returns with EBX, ESI and EDI as the unwound handlers left
// them (compilers that emit x86 SEH wrap it for that reason; Wine's happens to
// keep them). The handler below reads its guard after the unwind, so it calls
// RtlUnwind through this wrapper, which keeps EBX, ESI, EDI and EBP itself and
// addresses nothing through EBP after the call.
extern "C" void __stdcall EngineRtlUnwindKeepingRegisters(void* targetFrame, void* targetIp,
                                                          EXCEPTION_RECORD* record, void* returnValue);
asm(R"(
    .text
    .globl _EngineRtlUnwindKeepingRegisters@16
    .def _EngineRtlUnwindKeepingRegisters@16; .scl 2; .type 32; .endef
_EngineRtlUnwindKeepingRegisters@16:
    pushl %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    pushl 32(%esp)
    pushl 32(%esp)
    pushl 32(%esp)
    pushl 32(%esp)
    call *__imp__RtlUnwind@16
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    ret $16
)");

namespace engine {
namespace {

struct FrameGuard {
    EXCEPTION_REGISTRATION_RECORD registration;  // first: the handler receives its address
    void* resume[5];                              // __builtin_setjmp's buffer
    GuardedCall* call;
};

EXCEPTION_DISPOSITION NTAPI FrameGuardHandler(EXCEPTION_RECORD* record, void* frame, CONTEXT*, void*) {
    if (!IsSearchPass(record)) return ExceptionContinueSearch;
    auto* guard = static_cast<FrameGuard*>(frame);
    guard->call->faultCode = record->ExceptionCode;
    guard->call->faultAddress = record->ExceptionAddress;
    // Runs the unwind handlers of the records in front of ours and leaves ours at the head.
    EngineRtlUnwindKeepingRegisters(frame, nullptr, record, nullptr);
    __builtin_longjmp(guard->resume, 1);
}

// FS:[0] is the head of the chain (NtCurrentTeb's read of it trips a false
// -Warray-bounds in GCC 12).
EXCEPTION_REGISTRATION_RECORD* ChainHead() {
    EXCEPTION_REGISTRATION_RECORD* head;
    asm volatile("movl %%fs:0, %0" : "=r"(head));
    return head;
}

void SetChainHead(EXCEPTION_REGISTRATION_RECORD* head) { asm volatile("movl %0, %%fs:0" : : "r"(head) : "memory"); }

__attribute__((noinline)) bool CallAndCatch(GuardedCall* call) {
    FrameGuard guard{};
    guard.call = call;
    guard.registration.Handler = FrameGuardHandler;
    guard.registration.Next = ChainHead();
    if (__builtin_setjmp(guard.resume) != 0) {
        SetChainHead(guard.registration.Next);
        return true;
    }
    SetChainHead(&guard.registration);
    call->result = call->entry();
    SetChainHead(guard.registration.Next);
    return false;
}

}  // namespace
}  // namespace engine

#else
#error "no exception boundary for this processor"
#endif

namespace engine {

ExportOutcome CallGuarded(SelfRegistrationEntry entry) {
    GuardedCall call{entry, 0, 0, nullptr};
    ExportOutcome outcome;
    if (CallAndCatch(&call)) {
        outcome.kind = ExportOutcome::Kind::Faulted;
        outcome.faultCode = call.faultCode;
        outcome.faultAddress = reinterpret_cast<std::uintptr_t>(call.faultAddress);
    } else {
        outcome.kind = ExportOutcome::Kind::Returned;
        outcome.hresult = call.result;
    }
    return outcome;
}

}  // namespace engine
