/*
 * Adds only an initializer to the chain, running Level1's before setting two; step and scale stay
 * inherited.
 */
#define Level2_Class_Source
#define VARIABLE_MACROS
#include "chain.xih"

VEK_Scope void VEKLINK vekDefaultInit(Level2 *vekSelf, vekInitCtrl *ctrl) {
    Level2Data *vekThis;
    vekInitCtrl globalCtrl;
    vekBooleanVector myMask;
    Level2_BeginInitializer_vekDefaultInit;
    Level2_Init_Level1_vekDefaultInit(vekSelf, ctrl);
    vekThis->two = 2;
}
