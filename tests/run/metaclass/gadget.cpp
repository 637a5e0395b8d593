#define Gadget_Class_Source
#define M_Gadget_Class_Source  /* the implicit metaclass: total is a class method */
#define VARIABLE_MACROS
#include "metaclass.xih"

VEK_Scope string VEKLINK kind(Gadget *, Environment *) { return (string) "gadget"; }

VEK_Scope long VEKLINK total(M_Gadget *vekSelf, Environment *)
{
    M_GadgetData *vekThis = M_GadgetGetData(vekSelf);
    return ++_made;
}
