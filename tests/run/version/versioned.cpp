/*
 * An empty method, there to be called through the class's token.
 */
#define Versioned_Class_Source
#include "version.xih"

VEK_Scope void VEKLINK touch(Versioned *, Environment *) {}
