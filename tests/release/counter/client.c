/* A client compiled against version 1.0 of counter.idl. */
#include <stdio.h>
#include "counter.xh"

/* The adds bring the total to 40 + 2 = 42. The size is reduced to 1 or 0, so the output doesn't
   depend on the exact instance size. */
int main(void)
{
    Environment ev = {NO_EXCEPTION, NULL, NULL};
    Counter *counter = CounterNew();
    Counter_add(counter, &ev, 40);
    Counter_add(counter, &ev, 2);
    printf("value %ld, size %ld\n", Counter_value(counter, &ev), Counter_vekGetSize(counter) > 0 ? 1L : 0L);
    printf("%s\n", Counter_describe(counter, &ev));
    Counter_vekFree(counter);
    return 0;
}
