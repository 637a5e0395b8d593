/* A client compiled against version 1.0 of tally.idl. */
#include <stdio.h>
#include "tally.xh"

int main(void)
{
    Environment ev = {NO_EXCEPTION, NULL, NULL};
    Tally *tally = TallyNew();
    Tally_add(tally, &ev, 40);
    Tally_add(tally, &ev, 2);
    printf("value %ld\n", Tally_value(tally, &ev));
    Tally_vekFree(tally);
    return 0;
}
