// Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
// GNU General Public License, version 2 or any later version: see LICENSE.
// SPDX-License-Identifier: GPL-2.0-or-later

/*
 * wine32-qemu-fix.so -- LD_PRELOAD shim for 32-bit Wine 8.0 under qemu-i386 7.2
 * (Debian 12).  Freestanding, needs no 32-bit libc headers:
 *   gcc -m32 -nostdinc -nostdlib -shared -fPIC -fno-stack-protector -O2 \
 *       -o wine32-qemu-fix.so wine32-qemu-fix.c
 *
 * 1. qemu 7.2 ignores MAP_FIXED_NOREPLACE (treats it as a hint).  Wine's
 *    reserve_area() then keeps the misplaced blocks and ends up making ~65000
 *    mmap/munmap calls, each a page-by-page scan in qemu: ~50 s CPU per process.
 *    Emulate the kernel semantics (EEXIST).
 * 2. qemu 7.2 has ONE GDT per process, so set_thread_area() TLS descriptors are
 *    not per thread; whenever a thread reloads %fs/%gs (Wine does on syscalls and
 *    in signal handlers) it gets the base of the last thread that set it.
 *    a) make Wine's set_thread_area(entry -1) fail: Wine then gives each thread
 *       its own LDT selector for %fs (its normal fallback);
 *    b) give glibc's %gs of each thread its own LDT selector (< 512; Wine uses
 *       LDT entries >= 512 when libc's %gs is in the LDT).
 * 3. qemu 7.2 reports trapno -1 in every signal context; Wine then turned each
 *    page fault into "illegal instruction".  Fill in the trap number.
 */
typedef unsigned int size_t;
typedef long long off64_t;
typedef long off_t;
typedef unsigned int pthread_key_t;
typedef unsigned long pthread_t;

extern void *dlsym(void *, const char *);
extern int munmap(void *, size_t);
extern int *__errno_location(void);
extern void *malloc(size_t);
extern void free(void *);
extern int pthread_key_create(pthread_key_t *, void (*)(void *));
extern int pthread_setspecific(pthread_key_t, const void *);

#define RTLD_NEXT ((void *)-1l)
#define MAP_FIXED_NOREPLACE 0x100000
#define MAP_FAILED ((void *)-1)
#define NR_modify_ldt 123
#define NR_rt_sigprocmask 175
#define NR_set_thread_area 243
#define LDT_FIRST 1
#define LDT_LIMIT 512

static void *(*real_mmap64)(void *, size_t, int, int, int, off64_t);
static void *(*real_mmap)(void *, size_t, int, int, int, off_t);
static long (*real_syscall)(long, ...);
static int (*real_pthread_create)(pthread_t *, const void *, void *(*)(void *), void *);

static void *next_sym(const char *name) { return dlsym(RTLD_NEXT, name); }
static long raw_syscall3(long nr, long a, long b, long c)
{
    if (!real_syscall) real_syscall = next_sym("syscall");
    return real_syscall(nr, a, b, c);
}

/* ---------- 1. MAP_FIXED_NOREPLACE ---------- */
static void *noreplace_result(void *p, void *addr, size_t len)
{
    if (p == MAP_FAILED || p == addr) return p;
    munmap(p, len);
    *__errno_location() = 17; /* EEXIST */
    return MAP_FAILED;
}

void *mmap64(void *addr, size_t len, int prot, int flags, int fd, off64_t off)
{
    if (!real_mmap64) real_mmap64 = next_sym("mmap64");
    if (!(flags & MAP_FIXED_NOREPLACE)) return real_mmap64(addr, len, prot, flags, fd, off);
    return noreplace_result(real_mmap64(addr, len, prot, flags & ~MAP_FIXED_NOREPLACE, fd, off),
                            addr, len);
}

void *mmap(void *addr, size_t len, int prot, int flags, int fd, off_t off)
{
    if (!real_mmap) real_mmap = next_sym("mmap");
    if (!(flags & MAP_FIXED_NOREPLACE)) return real_mmap(addr, len, prot, flags, fd, off);
    return noreplace_result(real_mmap(addr, len, prot, flags & ~MAP_FIXED_NOREPLACE, fd, off),
                            addr, len);
}

/* ---------- 2a. no GDT TLS slot for Wine's %fs ---------- */
long syscall(long nr, long a1, long a2, long a3, long a4, long a5, long a6)
{
    if (!real_syscall) real_syscall = next_sym("syscall");
    if (nr == NR_set_thread_area && a1 && *(unsigned int *)a1 == 0xffffffffu)
    {
        *__errno_location() = 38; /* ENOSYS */
        return -1;
    }
    return real_syscall(nr, a1, a2, a3, a4, a5, a6);
}

/* ---------- 2b. private LDT selector for glibc's %gs ---------- */
struct user_desc
{
    unsigned int entry_number, base_addr, limit;
    unsigned int seg_32bit : 1, contents : 2, read_exec_only : 1, limit_in_pages : 1,
                 seg_not_present : 1, useable : 1;
};

static volatile int ldt_lock, create_lock;
static unsigned char ldt_used[LDT_LIMIT];
static int ldt_next = LDT_FIRST;
static pthread_key_t ldt_key;
static int ldt_key_ok;
static unsigned short gdt_sel;   /* glibc's original %gs selector */

static void spin_lock(volatile int *l) { while (__sync_lock_test_and_set(l, 1)) ; }
static void spin_unlock(volatile int *l) { __sync_lock_release(l); }
static unsigned short get_gs(void) { unsigned short s; __asm__ volatile("movw %%gs,%0" : "=r"(s)); return s; }
static void set_gs(unsigned int s) { __asm__ volatile("movw %w0,%%gs" : : "r"(s) : "memory"); }
static unsigned int get_tcb(void) { unsigned int t; __asm__ volatile("movl %%gs:0,%0" : "=r"(t)); return t; }

static void flat_desc(struct user_desc *d, unsigned int entry, unsigned int base)
{
    *d = (struct user_desc){0};
    d->entry_number = entry;
    d->base_addr = base;
    d->limit = 0xfffff;
    d->seg_32bit = 1;
    d->limit_in_pages = 1;
    d->useable = 1;
}

static int ldt_alloc(void)
{
    int i, idx = -1;
    spin_lock(&ldt_lock);
    for (i = 0; i < LDT_LIMIT - LDT_FIRST; i++)  /* next-fit: no immediate reuse */
    {
        int j = ldt_next + i;
        if (j >= LDT_LIMIT) j -= LDT_LIMIT - LDT_FIRST;
        if (!ldt_used[j])
        {
            ldt_used[j] = 1;
            idx = j;
            ldt_next = j + 1 < LDT_LIMIT ? j + 1 : LDT_FIRST;
            break;
        }
    }
    spin_unlock(&ldt_lock);
    return idx;
}

static void ldt_release(void *p)
{
    int idx = (int)(long)p;
    spin_lock(&ldt_lock);
    if (idx >= LDT_FIRST && idx < LDT_LIMIT) ldt_used[idx] = 0;
    spin_unlock(&ldt_lock);
}

static void gs_to_ldt(void)
{
    struct user_desc d;
    unsigned int tcb = get_tcb();  /* glibc i386: tcbhead_t.tcb points to itself */
    int idx;

    if (!tcb || (idx = ldt_alloc()) < 0) return;  /* keep the GDT selector */
    flat_desc(&d, idx, tcb);
    if (raw_syscall3(NR_modify_ldt, 0x11, (long)&d, sizeof(d)) != 0)
    {
        ldt_release((void *)(long)idx);
        return;
    }
    set_gs((idx << 3) | 7);
    if (ldt_key_ok) pthread_setspecific(ldt_key, (void *)(long)idx);
}

/* qemu's clone(CLONE_SETTLS) writes the child's TLS into the shared GDT entry and
   then reloads the child's *inherited* %gs selector.  So the parent holds
   glibc's GDT selector (based at its own TCB) while it calls pthread_create;
   the child moves to a private LDT selector first thing. */
struct start_info { void *(*fn)(void *); void *arg; unsigned long mask[2]; };

static void *thread_trampoline(void *p)
{
    struct start_info si = *(struct start_info *)p;
    free(p);
    gs_to_ldt();
    raw_syscall3(NR_rt_sigprocmask, 2 /* SIG_SETMASK */, (long)si.mask, 0);
    return si.fn(si.arg);
}

int pthread_create(pthread_t *t, const void *attr, void *(*fn)(void *), void *arg)
{
    static const unsigned long all[2] = { ~0ul, ~0ul };
    struct start_info *si;
    struct user_desc d;
    unsigned short ldt_sel = get_gs();
    int ret;

    if (!real_pthread_create) real_pthread_create = next_sym("pthread_create");
    if (!gdt_sel || !(ldt_sel & 4) || !(si = malloc(sizeof(*si))))
        return real_pthread_create(t, attr, fn, arg);
    si->fn = fn;
    si->arg = arg;
    /* no signal handler may reload %gs while it is the shared GDT selector */
    raw_syscall3(NR_rt_sigprocmask, 0 /* SIG_BLOCK */, (long)all, (long)si->mask);
    spin_lock(&create_lock);
    flat_desc(&d, gdt_sel >> 3, get_tcb());
    raw_syscall3(NR_set_thread_area, (long)&d, 0, 0);
    set_gs(gdt_sel);
    ret = real_pthread_create(t, attr, thread_trampoline, si);  /* child starts with all signals blocked */
    set_gs(ldt_sel);
    spin_unlock(&create_lock);
    raw_syscall3(NR_rt_sigprocmask, 2 /* SIG_SETMASK */, (long)si->mask, 0);
    if (ret) free(si);
    return ret;
}

/* ---------- 3. trap numbers in signal contexts ---------- */
struct glibc_sigaction  /* glibc's i386 struct sigaction */
{
    void (*handler)(int, void *, void *);
    unsigned long mask[32];
    int flags;
    void (*restorer)(void);
};
#define SA_SIGINFO 4
static int (*real_sigaction)(int, const struct glibc_sigaction *, struct glibc_sigaction *);
static void (*app_handler[65])(int, void *, void *);

static void trapno_fixer(int sig, void *si, void *uc)
{
    int code = ((int *)si)[2];                                 /* si_code */
    unsigned int *gregs = (unsigned int *)((char *)uc + 20);   /* uc_mcontext.gregs */
    if ((int)gregs[12] == -1)                                  /* REG_TRAPNO */
    {
        switch (sig)
        {
        case 11: gregs[12] = (code == 1 || code == 2) ? 14 : 13; break;  /* #PF / #GP */
        case 7:  gregs[12] = 17; break;                                   /* #AC */
        case 4:  gregs[12] = 6; break;                                    /* #UD */
        case 8:  gregs[12] = code == 1 ? 0 : code == 2 ? 4 : 16; break;   /* #DE / #OF / #MF */
        case 5:  gregs[12] = code == 2 ? 1 : 3; break;                    /* #DB / #BP */
        }
    }
    app_handler[sig](sig, si, uc);
}

int sigaction(int sig, const struct glibc_sigaction *act, struct glibc_sigaction *old)
{
    struct glibc_sigaction copy;
    int hook = (sig == 4 || sig == 5 || sig == 7 || sig == 8 || sig == 11);
    void (*prev)(int, void *, void *) = hook ? app_handler[sig] : 0;
    int ret;

    if (!real_sigaction) real_sigaction = next_sym("sigaction");
    if (hook && act && (act->flags & SA_SIGINFO) && (unsigned long)act->handler > 1)
    {
        copy = *act;
        copy.handler = trapno_fixer;
        app_handler[sig] = act->handler;
        ret = real_sigaction(sig, &copy, old);
    }
    else
    {
        if (hook && act) app_handler[sig] = 0;
        ret = real_sigaction(sig, act, old);
    }
    if (!ret && old && prev && old->handler == trapno_fixer) old->handler = prev;
    return ret;
}

__attribute__((constructor)) static void init(void)
{
    unsigned short gs = get_gs();
    if (gs & 4) return;  /* %gs already in the LDT */
    gdt_sel = gs;
    ldt_key_ok = !pthread_key_create(&ldt_key, ldt_release);
    gs_to_ldt();  /* main thread; this also creates qemu's LDT before any thread exists */
}
