// Assignment-operator macros, then the initializer and destructor macros.
#include "emitter.h"

namespace derovod {

void writeInitializerMacros(HeaderWriter & /*out*/, Entry * /*cls*/, const PassValues & /*pass*/) {}

}  // namespace derovod
