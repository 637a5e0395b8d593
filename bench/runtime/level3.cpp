/*
 * Ends the depth-three chain: step is overridden to add 3, and the initializer runs Level2's
 * before setting three.
 */
#define Level3_Class_Source
#define VARIABLE_MACROS
#include "chain.xih"

VEK_Scope void VEKLINK vekDefaultInit(Level3 *vekSelf, vekInitCtrl *ctrl) {
    Level3Data *vekThis;
    vekInitCtrl globalCtrl;
    vekBooleanVector myMask;
    Level3_BeginInitializer_vekDefaultInit;
    Level3_Init_Level2_vekDefaultInit(vekSelf, ctrl);
    vekThis->three = 3;
}

VEK_Scope long VEKLINK step(Level3 *, Environment *, long x) { return x + 3; }
