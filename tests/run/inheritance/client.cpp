// The client: C calls, C++ member calls, calls through an ancestor's
// interface, name lookup and calls by name.
#include <stdio.h>
#include "inheritance.xh"

int main()
{
    setvbuf(stdout, NULL, _IONBF, 0);  /* in order with the trace on standard error */
    Environment ev = {NO_EXCEPTION, NULL, NULL};
    Dog *dog = DogNew();
    Animal *animal = dog;  /* through an ancestor's interface: the override answers */
    printf("%s\n", Animal_speak(animal, &ev));
    printf("%s\n", Dog_owner(dog, &ev));
    Pet *pet = (Pet *)(void *) dog;
    printf("%s\n", pet->owner(&ev));
    printf("%ld legs, %ld\n", Dog_legs(dog, &ev), dog->add(&ev, 2, 3));
    Dog_fetch(dog, &ev, 2);
    vekTraceLevel = 1;
    dog->fetch(&ev, 1);
    vekTraceLevel = 0;
    Dog_rebrand(dog, &ev, (string) "Rex");
    printf("is an Animal: %d, a Pet: %d, a Dog: %d; instance of Animal: %d\n",
           Dog_vekIsA(dog, _Animal), Dog_vekIsA(dog, _Pet), dog->vekIsA(_Dog), Dog_vekIsInstanceOf(dog, _Animal));
    printf("class %s responds to legs: %d, to bark: %d\n", dog->vekGetClassName(),
           dog->vekRespondsTo(vekIdFromString("legs")), dog->vekRespondsTo(vekIdFromString("bark")));

    /* By name, through the apply stubs. */
    long sum = 0;
    boolean found = vekDispatch(dog, (void **) &sum, vekIdFromString("add"), dog, &ev, 20L, 22L);
    printf("dispatch add: %d %ld\n", found, sum);
    string said = NULL;
    found = vekDispatch(dog, (void **) &said, vekIdFromString("Animal::speak"), dog, &ev);
    printf(" -> dispatch speak: %d %s\n", found, said);
    found = vekDispatch(dog, (void **) &said, vekIdFromString("bark"), dog, &ev);
    printf("dispatch bark: %d\n", found);
    typedef long (VEKLINK *Legs)(Animal *, Environment *);
    Legs found_legs = (Legs) _Dog->vekFindSMethodOk(vekIdFromString("legs"));
    printf("found legs: %ld\n", found_legs(dog, &ev));
    Dog_vekPrintSelf(dog);
    dog->vekFree();
    return 0;
}
