/* A caller compiled against another version than the library's: a newer
   minor version (the argument "minor") or another major version. */
#include <stdio.h>
#include <string.h>
#include "version.xh"

int main(int argc, char **argv)
{
    VersionedNewClass(2, 0); /* an older minor version: accepted */
    printf("2.0 accepted\n");
    if (argc > 1 && strcmp(argv[1], "minor") == 0)
        VersionedNewClass(2, 2);
    else
        VersionedNewClass(3, 0);
    printf("not reached\n");
    return 0;
}
