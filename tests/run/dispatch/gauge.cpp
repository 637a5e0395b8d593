/*
 * Computes results that reveal how arguments and return values were passed: weighted sums for
 * mixed and numerous parameters, narrowing casts for small integers, and a structure returned by
 * value. No method uses instance data.
 */
#define Gauge_Class_Source
#include "dispatch.xih"

VEK_Scope double VEKLINK mix(Gauge *, Environment *, long a, float f, long b, double d, long c,
                             long e, long g, long h)
{
    // Each integer has its own power of ten, so swapped arguments show up as swapped digits.
    return a + 10 * b + 100 * c + 1000 * e + 10000 * g + 100000 * h + f + d;
}

VEK_Scope float VEKLINK spread(Gauge *, Environment *, float x, double d1, double d2, double d3,
                               double d4, double d5, double d6, double d7, double d8, float y)
{
    // With ten floating-point arguments, the last two go on the stack where only eight registers
    // carry them, as on x86-64 System V.
    return (float) (1000 * x + y + d1 + 2 * d2 + 3 * d3 + 4 * d4 + 5 * d5 + 6 * d6 + 7 * d7 + 8 * d8);
}

VEK_Scope octet VEKLINK low(Gauge *, Environment *, long value) { return (octet) value; }
VEK_Scope short VEKLINK narrow(Gauge *, Environment *, long value) { return (short) value; }
VEK_Scope Gauge_Point VEKLINK where(Gauge *, Environment *) { return Gauge_Point{3, 4}; }
