/* An allocator put in front of the C library's (LD_PRELOAD) that delivers a
   signal from inside an allocation: the process raises SIGNAL_AT_SIGNAL at
   the SIGNAL_AT_ALLOCATION-th call of malloc, calloc, realloc, free or the
   aligned allocators, while that call is in progress. A handler that
   allocates or frees then re-enters the allocator, which a real allocator
   does not survive: this one says so and aborts.

   It also runs out of memory on request: the ALLOCATION_FAILS_AT-th call
   that allocates returns null, and with ALLOCATION_FAILS_FROM every one
   from that call on does.

   With SIGNAL_AT_COUNT set, it writes the number of calls made to standard
   error when the process exits, so that a caller can choose its points. */
#define _GNU_SOURCE
#include <errno.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

extern void *__libc_malloc(size_t size);
extern void *__libc_calloc(size_t count, size_t size);
extern void *__libc_realloc(void *pointer, size_t size);
extern void __libc_free(void *pointer);
extern void *__libc_memalign(size_t alignment, size_t size);

static volatile sig_atomic_t inside;
static unsigned long calls;
static unsigned long signalAt;
static int signalNumber;
static unsigned long allocations;
static unsigned long failAt;
static int failFromThereOn;

__attribute__((constructor)) static void readSettings(void) {
    const char *at = getenv("SIGNAL_AT_ALLOCATION");
    const char *number = getenv("SIGNAL_AT_SIGNAL");
    const char *failing = getenv("ALLOCATION_FAILS_AT");
    const char *failingFrom = getenv("ALLOCATION_FAILS_FROM");
    if (at != NULL) signalAt = strtoul(at, NULL, 10);
    if (failing != NULL) failAt = strtoul(failing, NULL, 10);
    if (failingFrom != NULL) {
        failAt = strtoul(failingFrom, NULL, 10);
        failFromThereOn = 1;
    }
    signalNumber = number != NULL ? atoi(number) : SIGTERM;
}

static void writeNumber(unsigned long value) {
    char text[32];
    int length = 0;
    do text[sizeof text - 1 - length++] = (char)('0' + value % 10);
    while ((value /= 10) != 0);
    if (write(STDERR_FILENO, "allocator calls: ", 17) < 0) return;
    if (write(STDERR_FILENO, text + sizeof text - length, (size_t)length) < 0) return;
    if (write(STDERR_FILENO, "\n", 1) < 0) return;
}

__attribute__((destructor)) static void reportCount(void) {
    if (getenv("SIGNAL_AT_COUNT") != NULL) writeNumber(calls);
}

static void enter(void) {
    if (inside) {
        static const char message[] = "allocator entered again: an allocation inside a signal handler\n";
        if (write(STDERR_FILENO, message, sizeof message - 1) < 0) abort();
        abort();
    }
    inside = 1;
    if (++calls == signalAt) raise(signalNumber);
}

static void leave(void) { inside = 0; }

/* True when this allocation is to fail. */
static int failing(void) {
    ++allocations;
    return failAt != 0 && (allocations == failAt || (failFromThereOn && allocations > failAt));
}

void *malloc(size_t size) {
    enter();
    void *block = failing() ? NULL : __libc_malloc(size);
    leave();
    return block;
}

void *calloc(size_t count, size_t size) {
    enter();
    void *block = failing() ? NULL : __libc_calloc(count, size);
    leave();
    return block;
}

void *realloc(void *pointer, size_t size) {
    enter();
    void *block = failing() ? NULL : __libc_realloc(pointer, size);
    leave();
    return block;
}

void free(void *pointer) {
    if (pointer == NULL) return;
    enter();
    __libc_free(pointer);
    leave();
}

void *memalign(size_t alignment, size_t size) {
    enter();
    void *block = failing() ? NULL : __libc_memalign(alignment, size);
    leave();
    return block;
}

void *aligned_alloc(size_t alignment, size_t size) { return memalign(alignment, size); }

int posix_memalign(void **result, size_t alignment, size_t size) {
    void *block = memalign(alignment, size);
    if (block == NULL) return ENOMEM;
    *result = block;
    return 0;
}
