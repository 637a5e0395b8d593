/* A caller compiled against another version than the library's: a newer
   minor version (the argument "minor") or another major version; and a
   call through the token of a class never built (the argument "unset"). */
#include <stdio.h>
#include <string.h>
#include "version.xh"

int main(int argc, char **argv)
{
    if (argc > 1 && strcmp(argv[1], "unset") == 0) {
        Environment ev = {NO_EXCEPTION, NULL, NULL};
        Versioned_touch((Versioned *) VEKClass_vekNew(VEKObjectClassObject()), &ev);
        printf("not reached\n");
        return 0;
    }
    VersionedNewClass(2, 0); /* an older minor version: accepted */
    printf("2.0 accepted\n");
    if (argc > 1 && strcmp(argv[1], "minor") == 0)
        VersionedNewClass(2, 2);
    else
        VersionedNewClass(3, 0);
    printf("not reached\n");
    return 0;
}
