// Linked into the thread-sanitized programs alone (TAMSEL_TSAN). The toolkit
// starts a child with clone(CLONE_VM | CLONE_VFORK), in which the child runs
// on the parent's memory; this compiler's ThreadSanitizer follows clone as a
// fork and, with the memory shared, its bookkeeping for the child overwrites
// the parent's and the parent stops at its own check. Here such a clone is a
// plain fork-like one, as the toolkit itself does when built with the
// sanitizer: the child reports a failed start through its pipe either way.
#define _GNU_SOURCE
#include <sched.h>
#include <stdarg.h>
#include <sys/types.h>

int __interceptor_clone(int (*fn)(void*), void* stack, int flags, void* arg, pid_t* parent_tid, void* tls, pid_t* child_tid);

int clone(int (*fn)(void*), void* stack, int flags, void* arg, ...)
{
    va_list rest;
    va_start(rest, arg);
    pid_t* parent_tid = va_arg(rest, pid_t*);
    void* tls = va_arg(rest, void*);
    pid_t* child_tid = va_arg(rest, pid_t*);
    va_end(rest);
    if ((flags & CLONE_VM) && (flags & CLONE_VFORK))
        flags &= ~(CLONE_VM | CLONE_VFORK);
    return __interceptor_clone(fn, stack, flags, arg, parent_tid, tls, child_tid);
}
