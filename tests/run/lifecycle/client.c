/* A C client: the default initializer, an initializer with arguments, a
   copy initializer and assignment on objects of the derived class, and
   the destructors; a class's own allocation procedures. */
#include <stdio.h>
#include "lifecycle.xh"

int main(void)
{
    Environment ev = {NO_EXCEPTION, NULL, NULL};
    printf("-- new D\n");
    D *plain = DNew();
    printf("%s\n", D_describe(plain, &ev));

    printf("-- D withLabel\n");
    D *labelled = (D *) vekNewUninitialized(DClassObject());
    D_withLabel(labelled, &ev, NULL, (string) "named");
    printf("%s\n", D_describe(labelled, &ev));

    printf("-- copy\n");
    D *copy = (D *) vekNewUninitialized(DClassObject());
    D_vekDefaultCopyInit(copy, NULL, labelled);
    printf("%s\n", D_describe(copy, &ev));

    printf("-- assign\n");
    D_vekDefaultAssign(plain, NULL, labelled);
    printf("%s\n", D_describe(plain, &ev));

    printf("-- free\n");
    D_vekFree(plain);
    D_vekFree(labelled);
    D_vekFree(copy);
    printf("-- an A\n");
    A *a = ANew();
    A_vekFree(a);
    printf("-- an E\n");
    E *e = ENew();
    E_vekFree(e);
    printf("-- a Pooled\n");
    Pooled *pooled = PooledNew();
    Pooled_vekFree(pooled);
    return 0;
}
