/*
 * Implements the first class above VEKObject in the benchmark chain: its initializer runs
 * VEKObject's part before setting one, step adds 1 and scale halves.
 */
#define Level1_Class_Source
#define VARIABLE_MACROS
#include "chain.xih"

VEK_Scope void VEKLINK vekDefaultInit(Level1 *vekSelf, vekInitCtrl *ctrl) {
    Level1Data *vekThis;
    vekInitCtrl globalCtrl;
    vekBooleanVector myMask;
    Level1_BeginInitializer_vekDefaultInit;
    Level1_Init_VEKObject_vekDefaultInit(vekSelf, ctrl);
    vekThis->one = 1;
}

VEK_Scope long VEKLINK step(Level1 *, Environment *, long x) { return x + 1; }
VEK_Scope double VEKLINK scale(Level1 *, Environment *, double x) { return x * 0.5; }
