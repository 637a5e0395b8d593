/*
 * Shows overrides that build on their parents: speak and owner print the inherited answer before
 * returning their own, and vekPrintSelf puts a prefix before the parents' text. fetch keeps a
 * running total in the object's data.
 */
#include <stdio.h>
#define Dog_Class_Source
#define METHOD_MACROS
#define VARIABLE_MACROS
#include "inheritance.xih"

VEK_Scope void VEKLINK fetch(Dog *vekSelf, Environment *ev, long times)
{
    DogData *vekThis = DogGetData(vekSelf);
    DogMethodDebug("Dog", "fetch");
    // Added first, so the printed total includes this call: with 2 stored, a fetch of 3 prints 5
    // in all.
    _fetched += times;
    /* The class's own method macros: vekSelf->speak(ev) and vekSelf->legs(ev). */
    printf("fetch %ld: %s on %ld legs, %ld in all\n", times, _speak(ev), _legs(ev), _fetched);
}

VEK_Scope string VEKLINK speak(Dog *vekSelf, Environment *ev)
{
    printf("Animal says %s, ", Dog_parent_Animal_speak(vekSelf, ev));
    return (string) "Woof";
}

VEK_Scope string VEKLINK owner(Dog *vekSelf, Environment *ev)
{
    printf("Pet's owner is %s; ", Dog_parent_Pet_owner(vekSelf, ev));
    return (string) "Alice";
}

VEK_Scope void VEKLINK vekPrintSelf(Dog *vekSelf)
{
    printf("A dog: ");
    Dog_parents_vekPrintSelf(vekSelf);
}
