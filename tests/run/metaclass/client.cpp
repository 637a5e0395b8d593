/*
 * Uses a class whose class object counts its instances, through both C-style and C++-style calls.
 * It then builds a second class by its creation routine alone and calls a class method on the
 * result.
 */
#include <stdio.h>
#include "metaclass.xh"

int main()
{
    Environment ev = {NO_EXCEPTION, NULL, NULL};
    Widget *first = WidgetNew(), *second = WidgetNew();
    printf("widgets %ld and %ld; ", Widget_serial(first, &ev), second->serial(&ev));
    printf("the registry made %ld\n", Registry_count(WidgetClassObject(), &ev));
    printf("the class of a widget is %s, whose class is %s\n", first->vekGetClassName(),
           VEKObject_vekGetClassName((VEKObject *) WidgetClassObject()));
    first->vekFree();
    Widget_vekFree(second);

    // Only the class's own creation routine: the run time builds the
    // implicit metaclass first.
    VEKClass *gadgets = GadgetNewClass(Gadget_MajorVersion, Gadget_MinorVersion);
    // total raises its count on every call, so each call has its own statement; as arguments of
    // one printf their order would be unspecified.
    long first_total = M_Gadget_total((M_Gadget *) gadgets, &ev);
    long second_total = ((M_Gadget *) GadgetClassObject())->total(&ev);
    Gadget *gadget = GadgetNew();
    printf("%s; total %ld, then %ld\n", Gadget_kind(gadget, &ev), first_total, second_total);
    printf("class object of Gadget: %s\n", VEKObject_vekGetClassName((VEKObject *) _Gadget));
    gadget->vekFree();
    return 0;
}
