/*
 * Keeps a running total per instance that add raises, value reads and reset returns to zero. add
 * also records the amount in an eight-slot history, and describe combines the total with the
 * parent's text.
 */
#include <stdio.h>
#define Counter_Class_Source
#define VARIABLE_MACROS
#include "counter.xih"

VEK_Scope void VEKLINK add(Counter *vekSelf, Environment *, long amount)
{
    CounterData *vekThis = CounterGetData(vekSelf);
    _history[_total % 8] = amount;
    _total += amount;
}

VEK_Scope long VEKLINK value(Counter *vekSelf, Environment *)
{
    CounterData *vekThis = CounterGetData(vekSelf);
    return _total;
}

VEK_Scope void VEKLINK reset(Counter *vekSelf, Environment *)
{
    CounterData *vekThis = CounterGetData(vekSelf);
    _total = 0;
}

VEK_Scope string VEKLINK describe(Counter *vekSelf, Environment *ev)
{
    // The buffer is shared by all counters, so the next call overwrites the text returned earlier;
    // snprintf cuts it to 63 characters.
    static char text[64];
    snprintf(text, sizeof text, "a counter at %ld (%s)", value(vekSelf, ev), Counter_parent_Base_describe(vekSelf, ev));
    return text;
}
