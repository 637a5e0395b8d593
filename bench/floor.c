/* The floor: a plain process writing a header's bytes the way vekc writes
 * a header that changed. The bytes go into a new file beside the target
 * ("TARGET.tmpXXXXXX", made by mkstemp and given the usual permissions), in
 * blocks of vekc's stream buffer (256 KiB), and the new file is then renamed
 * over the old one.
 *
 *     floor SOURCE TARGET */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

enum { blockSize = 256 * 1024 };

static int fail(const char *what, const char *path) {
    fprintf(stderr, "floor: %s: %s: %s\n", what, path, strerror(errno));
    return 1;
}

int main(int argc, char **argv) {
    if (argc != 3) {
        fputs("usage: floor SOURCE TARGET\n", stderr);
        return 2;
    }
    int source = open(argv[1], O_RDONLY | O_CLOEXEC);
    if (source < 0) return fail("open", argv[1]);
    size_t length = strlen(argv[2]);
    char *temporary = malloc(length + sizeof ".tmpXXXXXX");
    if (temporary == NULL) return fail("malloc", argv[2]);
    memcpy(temporary, argv[2], length);
    memcpy(temporary + length, ".tmpXXXXXX", sizeof ".tmpXXXXXX");
    int target = mkstemp(temporary);
    if (target < 0) return fail("mkstemp", temporary);
    mode_t mask = umask(0);
    umask(mask);
    fchmod(target, 0666 & ~mask);

    static char block[blockSize];
    for (;;) {
        ssize_t got = read(source, block, sizeof block);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return fail("read", argv[1]);
        if (got == 0) break;
        for (ssize_t done = 0; done < got;) {
            ssize_t put = write(target, block + done, (size_t)(got - done));
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) return fail("write", temporary);
            done += put;
        }
    }
    if (close(target) != 0) return fail("close", temporary);
    if (rename(temporary, argv[2]) != 0) return fail("rename", temporary);
    return 0;
}
