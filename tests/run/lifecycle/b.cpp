/*
 * Runs the parent's initializer before setting its own field, and prints its destructor line
 * before B_EndDestructor goes on to the parent, so teardown prints in the reverse order.
 */
#include <stdio.h>
#define B_Class_Source
#define VARIABLE_MACROS
#include "lifecycle.xih"

VEK_Scope void VEKLINK vekDefaultInit(B *vekSelf, vekInitCtrl *ctrl)
{
    BData *vekThis;
    vekInitCtrl globalCtrl;
    vekBooleanVector myMask;
    B_BeginInitializer_vekDefaultInit;
    B_Init_A_vekDefaultInit(vekSelf, ctrl);
    _b = 1;
    printf("init B\n");
}

VEK_Scope void VEKLINK vekDestruct(B *vekSelf, octet doFree, vekDestructCtrl *ctrl)
{
    BData *vekThis;
    vekDestructCtrl globalCtrl;
    vekBooleanVector myMask;
    B_BeginDestructor;
    printf("destruct B (b = %ld)\n", _b);
    B_EndDestructor;
}
