// The hello library compiles an implementation against its generated
// headers; this program only includes one (its guard defined, so nothing of
// it is compiled) to show that it was generated first, is found on the
// include path, and that the build tracks it.
#define VEK_Shape_xih
#include "shape.xih"

int main() { return 0; }
