#define Widget_Class_Source
#define VARIABLE_MACROS
#include "metaclass.xih"

VEK_Scope long VEKLINK serial(Widget *vekSelf, Environment *)
{
    WidgetData *vekThis = WidgetGetData(vekSelf);
    return _number;
}

VEK_Scope void VEKLINK vekDefaultInit(Widget *vekSelf, vekInitCtrl *ctrl)
{
    WidgetData *vekThis;
    vekInitCtrl globalCtrl;
    vekBooleanVector myMask;
    Widget_BeginInitializer_vekDefaultInit;
    Widget_Init_VEKObject_vekDefaultInit(vekSelf, ctrl);
    /* The class object is a Registry: its data counts the widgets. */
    _number = ++RegistryGetData(_Widget)->made;
}
