/*
 * Takes an object's storage from malloc and returns it with free, printing a line each time.
 */
#include <stdio.h>
#include <stdlib.h>
#define Pooled_Class_Source
#define VARIABLE_MACROS
#include "lifecycle.xih"

string VEKLINK pooledAllocate(VEKClass *, long size)
{
    printf("allocate Pooled\n");
    return (string) malloc((size_t) size);
}

void VEKLINK pooledRelease(VEKClass *, string storage)
{
    printf("release Pooled\n");
    free(storage);
}
