/* Which pages of a program's code a run executes, for laying the program's
 * code out (scripts/text-order).
 *
 * Preloaded (LD_PRELOAD) into a process whose program file name ends with
 * $JX_PAGE_TRACE_EXE, it takes every right from the program's code pages at
 * start. The first access to a page then faults; the handler gives the page
 * its rights back and notes its offset in the program file. The offsets, in
 * the order of their first access, are written to $JX_PAGE_TRACE_OUT (one
 * hexadecimal offset per line) every second and at exit. Other processes
 * (the benchmark that starts the program, for one) are left as they are.
 *
 * A development tool: it is not linked into any delivered program. */
#define _GNU_SOURCE
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

enum { cMaxPages = 1 << 16 };

static unsigned long CodeStart, CodeEnd, CodeOffset;
static unsigned long Touched[cMaxPages];
static int Count;
static const char* Out;

static void OnFault(int ASignal, siginfo_t* AInfo, void* AContext)
{
    (void)AContext;
    const unsigned long At = (unsigned long)AInfo->si_addr;
    if (At >= CodeStart && At < CodeEnd) {
        const unsigned long Page = At & ~4095ul;
        mprotect((void*)Page, 4096, PROT_READ | PROT_EXEC);
        const int K = __atomic_fetch_add(&Count, 1, __ATOMIC_RELAXED);
        if (K < cMaxPages)
            Touched[K] = Page - CodeStart + CodeOffset;
        return;
    }
    /* A fault of the program's own: as without the tracer. */
    signal(ASignal, SIG_DFL);
}

static void Write(void)
{
    char Part[4096];
    snprintf(Part, sizeof Part, "%s.part", Out);
    FILE* F = fopen(Part, "w");
    if (!F)
        return;
    const int N = __atomic_load_n(&Count, __ATOMIC_RELAXED);
    for (int K = 0; K < N && K < cMaxPages; ++K)
        fprintf(F, "%lx\n", Touched[K]);
    fclose(F);
    rename(Part, Out);
}

static void* Writer(void* AArg)
{
    (void)AArg;
    for (;;) {
        sleep(1);
        Write();
    }
    return NULL;
}

__attribute__((constructor)) static void Start(void)
{
    const char* Exe = getenv("JX_PAGE_TRACE_EXE");
    Out = getenv("JX_PAGE_TRACE_OUT");
    if (!Exe || !*Exe || !Out || !*Out)
        return;
    FILE* Maps = fopen("/proc/self/maps", "r");
    if (!Maps)
        return;
    char Line[4096];
    const size_t ExeLen = strlen(Exe);
    while (fgets(Line, sizeof Line, Maps)) {
        unsigned long From, To, Offset;
        char Perm[8];
        int NameAt = 0;
        if (sscanf(Line, "%lx-%lx %7s %lx %*s %*s %n", &From, &To, Perm, &Offset, &NameAt) != 4 || !NameAt)
            continue;
        char* Name = Line + NameAt;
        Name[strcspn(Name, "\n")] = 0;
        const size_t Len = strlen(Name);
        if (strcmp(Perm, "r-xp") == 0 && Len >= ExeLen && strcmp(Name + Len - ExeLen, Exe) == 0) {
            CodeStart = From;
            CodeEnd = To;
            CodeOffset = Offset;
        }
    }
    fclose(Maps);
    if (!CodeStart)
        return;
    struct sigaction Action;
    memset(&Action, 0, sizeof Action);
    Action.sa_sigaction = OnFault;
    /* Restarted calls: the program's threads never see the tracer's faults. */
    Action.sa_flags = SA_SIGINFO | SA_NODEFER | SA_RESTART;
    sigaction(SIGSEGV, &Action, NULL);
    atexit(Write);
    mprotect((void*)CodeStart, CodeEnd - CodeStart, PROT_NONE);
    pthread_t T;
    if (pthread_create(&T, NULL, Writer, NULL) == 0)
        pthread_detach(T);
}
