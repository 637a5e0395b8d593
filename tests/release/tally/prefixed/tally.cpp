/*
 * Implements the running total under function names that carry a tally_ prefix; both functions
 * work on the instance's own data.
 */
#define Tally_Class_Source
#define VARIABLE_MACROS
#include "tally.xih"

VEK_Scope void VEKLINK tally_add(Tally *vekSelf, Environment *, long amount)
{
    TallyData *vekThis = TallyGetData(vekSelf);
    _total += amount;
}

VEK_Scope long VEKLINK tally_value(Tally *vekSelf, Environment *)
{
    TallyData *vekThis = TallyGetData(vekSelf);
    return _total;
}
