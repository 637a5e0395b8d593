/*
 * Keeps a running total in the instance data: add accumulates into it and value reads it back,
 * each fetching that data first.
 */
#define Counter_Class_Source
#define VARIABLE_MACROS
#include "counter.xih"

VEK_Scope void VEKLINK add(Counter *vekSelf, Environment *, long amount)
{
    CounterData *vekThis = CounterGetData(vekSelf);
    _total += amount;
}

VEK_Scope long VEKLINK value(Counter *vekSelf, Environment *)
{
    CounterData *vekThis = CounterGetData(vekSelf);
    return _total;
}
