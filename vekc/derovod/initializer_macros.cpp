// Assignment-operator macros, then the initializer and destructor macros.
#include "emitter.h"

namespace derovod {

// Not written yet: writes nothing.
void writeInitializerMacros(HeaderWriter & /*out*/, Pass & /*pass*/) {}

}  // namespace derovod
