// The implementation of Hello (examples/hello.idl): the method procedures
// its implementation header declares. docs/using.md walks through it;
// tests/lit/compile compiles it.
//
//   vekc -s xih -s xh -o out examples/hello.idl
//   g++ -std=c++17 -I out -I vekc/runtime/include -c examples/hello.cpp
#include <stdio.h>

#define Hello_Class_Source
#define METHOD_MACROS
#define VARIABLE_MACROS
#include "hello.xih"

VEK_Scope string VEKLINK _get_greeting(Hello *vekSelf, Environment *ev)
{
    HelloData *vekThis = HelloGetData(vekSelf);
    (void)ev;
    return _greeting;
}

VEK_Scope void VEKLINK _set_greeting(Hello *vekSelf, Environment *ev, string greeting)
{
    HelloData *vekThis = HelloGetData(vekSelf);
    (void)ev;
    _greeting = greeting;
}

VEK_Scope long VEKLINK sayHi(Hello *vekSelf, Environment *ev, long times)
{
    HelloData *vekThis = HelloGetData(vekSelf);
    HelloMethodDebug("Hello", "sayHi");
    (void)ev;
    long written = 0;
    for (long i = 0; i < times; ++i) written += printf("%s\n", _greeting);
    _timesGreeted += times;
    return written;
}

VEK_Scope void VEKLINK lastGreeting(Hello *vekSelf, Environment *ev, string *text, long *count)
{
    HelloData *vekThis = HelloGetData(vekSelf);
    (void)ev;
    *text = _greeting;
    *count = _timesGreeted;
}

// The initializer: the Begin macro sets up the control record, the
// ancestor macro initializes what VEKObject owns, then the class's data.
VEK_Scope void VEKLINK vekDefaultInit(Hello *vekSelf, vekInitCtrl *ctrl)
{
    HelloData *vekThis;
    vekInitCtrl globalCtrl;
    vekBooleanVector myMask;
    Hello_BeginInitializer_vekDefaultInit;
    Hello_Init_VEKObject_vekDefaultInit(vekSelf, ctrl);
    _greeting = (string) "Hello";
    _timesGreeted = 0;
}
