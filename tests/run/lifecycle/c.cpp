/*
 * Mirrors the other class derived from A: parent first on creation, own line first on destruction.
 * A class that inherits from both therefore reaches A along two paths.
 */
#include <stdio.h>
#define C_Class_Source
#define VARIABLE_MACROS
#include "lifecycle.xih"

VEK_Scope void VEKLINK vekDefaultInit(C *vekSelf, vekInitCtrl *ctrl)
{
    CData *vekThis;
    vekInitCtrl globalCtrl;
    vekBooleanVector myMask;
    C_BeginInitializer_vekDefaultInit;
    C_Init_A_vekDefaultInit(vekSelf, ctrl);
    _c = 1;
    printf("init C\n");
}

VEK_Scope void VEKLINK vekDestruct(C *vekSelf, octet doFree, vekDestructCtrl *ctrl)
{
    CData *vekThis;
    vekDestructCtrl globalCtrl;
    vekBooleanVector myMask;
    C_BeginDestructor;
    printf("destruct C (c = %ld)\n", _c);
    C_EndDestructor;
}
