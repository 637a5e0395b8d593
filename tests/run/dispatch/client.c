/* Each method called directly and by name: the two must agree. */
#include <stdio.h>
#include "dispatch.xh"

/* Call this straight after the dispatch it reports on, since the failure reason is fetched here
   and not passed in. The reason is printed only for a refusal. */
static void report(const char *method, boolean found)
{
    const char *why = vekDispatchFailure();
    printf("%s: %s%s\n", method, found ? "dispatched" : "refused: ", found ? "" : why);
}

int main(void)
{
    Environment ev = {NO_EXCEPTION, NULL, NULL};
    Gauge *gauge = GaugeNew();

    double mixed = 0;
    /* These arguments have no prototype to convert them, so integers need the L suffix to arrive
       as long, and the float travels as a double. Both paths should give 654321.75. */
    report("mix", vekDispatch(gauge, (void **) &mixed, vekIdFromString("mix"), gauge, &ev, 1L,
                              0.5, 2L, 0.25, 3L, 4L, 5L, 6L));
    printf("%.2f = %.2f\n", Gauge_mix(gauge, &ev, 1, 0.5f, 2, 0.25, 3, 4, 5, 6), mixed);

    float spread = 0;
    /* Here too the float parameters, first and last, are passed as doubles; the sum is 2000 + 0.5
       + 204 = 2204.50. */
    report("spread", vekDispatch(gauge, (void **) &spread, vekIdFromString("spread"), gauge, &ev,
                                 2.0, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0, 0.5));
    printf("%.2f = %.2f\n", Gauge_spread(gauge, &ev, 2, 1, 2, 3, 4, 5, 6, 7, 8, 0.5f), spread);

    octet low = 0;
    short narrow = 0;
    /* Both values are too wide for their result types: 0x1ff keeps its low byte, 255, and 65534
       becomes -2 in a 16-bit short. */
    report("low", vekDispatch(gauge, (void **) &low, vekIdFromString("low"), gauge, &ev, 0x1ffL));
    report("narrow",
           vekDispatch(gauge, (void **) &narrow, vekIdFromString("narrow"), gauge, &ev, 65534L));
    printf("%d = %d, %d = %d\n", Gauge_low(gauge, &ev, 0x1ff), low, Gauge_narrow(gauge, &ev, 65534),
           narrow);

    Gauge_Point point = {0, 0};
    /* A structure result is written straight into point, which starts at zero so that an unfilled
       result would show. */
    report("where", vekDispatch(gauge, (void **) &point, vekIdFromString("where"), gauge, &ev));
    printf("(%ld, %ld)\n", point.x, point.y);
    report("bark", vekDispatch(gauge, NULL, vekIdFromString("bark"), gauge, &ev));
    Gauge_vekFree(gauge);
    return 0;
}
