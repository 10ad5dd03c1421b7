// Linked into the race checker's programs only (BRANTEL_SANITIZE_THREAD).
//
// QProcess starts a child with clone(CLONE_VM | CLONE_VFORK): the child runs in the parent's
// memory until it executes the program. ThreadSanitizer's clone interceptor then runs its
// after-fork bookkeeping in the child, on the parent's own thread state: where the parent had one
// thread, that thread's mutexes, condition variables and thread starts go unseen from then on,
// and every handoff it makes is reported as a race. The checker turns vfork into fork for the
// same reason; this does it for clone, so the child works on a copy and the parent's state
// stays whole.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <sched.h>
#include <stdarg.h>
#include <sys/types.h>

typedef int (*CloneFunction)(int (*)(void*), void*, int, void*, ...);

__attribute__((visibility("default"))) int clone(int (*fn)(void*), void* stack, int flags, void* arg, ...)
{
    va_list rest;
    va_start(rest, arg);
    pid_t* parentTid = va_arg(rest, pid_t*);
    void* tls = va_arg(rest, void*);
    pid_t* childTid = va_arg(rest, pid_t*);
    va_end(rest);
    // The next definition is the checker's interceptor, which calls the C library's.
    static CloneFunction next;
    CloneFunction real = __atomic_load_n(&next, __ATOMIC_ACQUIRE);
    if (!real) {
        real = (CloneFunction)dlsym(RTLD_NEXT, "clone");
        __atomic_store_n(&next, real, __ATOMIC_RELEASE);
    }
    if ((flags & CLONE_VM) && (flags & CLONE_VFORK) && !(flags & CLONE_THREAD))
        flags &= ~(CLONE_VM | CLONE_VFORK);
    return real(fn, stack, flags, arg, parentTid, tls, childTid);
}
