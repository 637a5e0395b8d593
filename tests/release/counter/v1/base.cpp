/*
 * Answers describe for Base with a string literal, which callers must neither modify nor free.
 */
#define Base_Class_Source
#include "counter.xih"

VEK_Scope string VEKLINK describe(Base *, Environment *) { return (string) "a base"; }
