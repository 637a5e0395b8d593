/* A second implementation of the services is written against the interface
   headers alone, possibly in C: they must stand on their own. */
#include <stddef.h>

#include "vekc_services.h"

#if defined(__i386__)
_Static_assert(offsetof(Entry, argMode) == 62, "argMode sits in the word at 60");
_Static_assert(offsetof(Entry, argCount) == 66, "argCount sits in the word at 64");
_Static_assert(offsetof(Entry, relatedClass) == 88, "the last listed field");
_Static_assert(offsetof(OrderCell, thirdDataGroup) == 24, "the last data-name chain");
_Static_assert(sizeof(StabEntry) == 8, "an 8-byte symbol-table entry");
#endif

int main(void) {
    Entry entry = {0};
    entry.argMode = 1;
    entry.argCount = 2;
    return entry.argMode + entry.argCount == 3 ? 0 : 1;
}
