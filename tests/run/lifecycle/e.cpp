#define E_Class_Source
#include "lifecycle.xih"
