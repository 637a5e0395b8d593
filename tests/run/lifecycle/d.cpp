/*
 * Joins two parents that share the ancestor A, and offers a default and a labelled initializer.
 * Both run the parents' initializers first and then set D's own data.
 */
#include <stdio.h>
#define D_Class_Source
#define VARIABLE_MACROS
#include "lifecycle.xih"

VEK_Scope void VEKLINK vekDefaultInit(D *vekSelf, vekInitCtrl *ctrl)
{
    DData *vekThis;
    vekInitCtrl globalCtrl;
    vekBooleanVector myMask;
    D_BeginInitializer_vekDefaultInit;
    D_Init_B_vekDefaultInit(vekSelf, ctrl);
    D_Init_C_vekDefaultInit(vekSelf, ctrl);
    _label = (string) "plain";
    printf("init D\n");
}

VEK_Scope void VEKLINK withLabel(D *vekSelf, Environment *ev, vekInitCtrl *ctrl, string label)
{
    DData *vekThis;
    vekInitCtrl globalCtrl;
    vekBooleanVector myMask;
    D_BeginInitializer_withLabel;
    D_Init_B_vekDefaultInit(vekSelf, ctrl);
    D_Init_C_vekDefaultInit(vekSelf, ctrl);
    // Keeps the pointer, not a copy, so the caller's text must outlive the object.
    _label = label;
    // Must follow the parents' initializers, which set these fields to 1 and would overwrite the
    // 10, 20 and 30.
    AGetData(vekSelf)->a = 10;
    BGetData(vekSelf)->b = 20;
    CGetData(vekSelf)->c = 30;
    printf("init D with %s\n", label);
}

VEK_Scope string VEKLINK describe(D *vekSelf, Environment *ev)
{
    // One buffer serves all calls, so a result must be used before the next describe; longer text
    // is cut to 127 characters.
    static char text[128];
    DData *vekThis = DGetData(vekSelf);
    snprintf(text, sizeof text, "%s: a %ld b %ld c %ld", _label, AGetData(vekSelf)->a, BGetData(vekSelf)->b,
             CGetData(vekSelf)->c);
    return text;
}

VEK_Scope void VEKLINK vekDestruct(D *vekSelf, octet doFree, vekDestructCtrl *ctrl)
{
    DData *vekThis;
    vekDestructCtrl globalCtrl;
    vekBooleanVector myMask;
    D_BeginDestructor;
    printf("destruct D (%s)\n", _label);
    D_EndDestructor;
}
