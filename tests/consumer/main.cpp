// Compiles the implementation header of Shape, and with it the usage
// headers of Shape and of its parent Common, which vekc_generate made from
// the two IDL files the recipe lists.
#include "shape.xih"

int main() { return 0; }
