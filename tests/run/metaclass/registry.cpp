/*
 * Reads the count that Widget's default initializer raises in the class object.
 */
#define Registry_Class_Source
#define VARIABLE_MACROS
#include "metaclass.xih"

VEK_Scope long VEKLINK count(Registry *vekSelf, Environment *)
{
    RegistryData *vekThis = RegistryGetData(vekSelf);
    return _made;
}
