/*
 * Gives default answers for a pet: a fixed owner, and a rebrand that only prints the new name and
 * stores nothing.
 */
#include <stdio.h>
#define Pet_Class_Source
#include "inheritance.xih"

VEK_Scope string VEKLINK owner(Pet *, Environment *) { return (string) "nobody"; }
VEK_Scope void VEKLINK rebrand(Pet *vekSelf, Environment *, string name)
{
    printf("%s rebranded as %s\n", vekSelf->vekGetClassName(), name);
}
