/*
 * Supplies Animal's stateless base behaviour: fixed answers for speak and legs, and a plain sum
 * for add.
 */
#include <stdio.h>
#define Animal_Class_Source
#include "inheritance.xih"

VEK_Scope string VEKLINK speak(Animal *, Environment *) { return (string) "..."; }
VEK_Scope long VEKLINK legs(Animal *, Environment *) { return 4; }
VEK_Scope long VEKLINK add(Animal *, Environment *, long a, long b) { return a + b; }
