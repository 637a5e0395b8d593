// The generated header needs the object run time to compile; this program
// only includes it (its guard defined, so nothing of it is compiled) to show
// that it was generated first and is found on the include path, and that
// the build tracks it.
#define VEK_Shape_xih
#include "shape.xih"

int main() { return 0; }
