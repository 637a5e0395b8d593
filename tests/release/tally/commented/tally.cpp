/*
 * Accumulates amounts into a total held in each Tally's own instance data, which value then
 * returns unchanged.
 */
#define Tally_Class_Source
#define VARIABLE_MACROS
#include "tally.xih"

VEK_Scope void VEKLINK add(Tally *vekSelf, Environment *, long amount)
{
    TallyData *vekThis = TallyGetData(vekSelf);
    _total += amount;
}

VEK_Scope long VEKLINK value(Tally *vekSelf, Environment *)
{
    TallyData *vekThis = TallyGetData(vekSelf);
    return _total;
}
