/* A client of Hello (examples/hello.idl): it includes the usage header
 * only, creates an object, calls a method and frees the object.
 *
 *   bin/hello    prints "Hello"
 */
#include <stdio.h>

#include "hello.xh"

int main(void)
{
    Environment ev = {NO_EXCEPTION, NULL, NULL};
    Hello *hello = HelloNew();    /* builds the class at the first call */
    Hello_sayHi(hello, &ev, 1);   /* through the method's token: the override of hello's class */
    Hello_vekFree(hello);
    return 0;
}
