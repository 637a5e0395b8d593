/*
 * Sets the field to 1 on creation, copies it on assignment and prints a line at each step, so the
 * output shows the order of the calls.
 */
#include <stdio.h>
#define A_Class_Source
#define VARIABLE_MACROS
#include "lifecycle.xih"

VEK_Scope void VEKLINK vekDefaultInit(A *vekSelf, vekInitCtrl *ctrl)
{
    AData *vekThis;
    vekInitCtrl globalCtrl;
    vekBooleanVector myMask;
    A_BeginInitializer_vekDefaultInit;
    A_Init_VEKObject_vekDefaultInit(vekSelf, ctrl);
    _a = 1;
    printf("init A\n");
}

VEK_Scope void VEKLINK vekDestruct(A *vekSelf, octet doFree, vekDestructCtrl *ctrl)
{
    AData *vekThis;
    vekDestructCtrl globalCtrl;
    vekBooleanVector myMask;
    A_BeginDestructor;
    // Read before A_EndDestructor, which may free the object's storage.
    printf("destruct A (a = %ld)\n", _a);
    A_EndDestructor;
}

VEK_Scope A *VEKLINK vekDefaultAssign(A *vekSelf, vekAssignCtrl *ctrl, VEKObject *fromObj)
{
    AData *vekThis;
    vekAssignCtrl globalCtrl;
    vekBooleanVector myMask;
    A_BeginAssignmentOp;
    A_Assign_VEKObject_vekDefaultAssign(vekSelf, ctrl, fromObj);
    // fromObj is typed as the root class, but it must be an A or derived from A for its data to be
    // found here.
    _a = AGetData(fromObj)->a;
    printf("assign A (a = %ld)\n", _a);
    return vekSelf;
}
