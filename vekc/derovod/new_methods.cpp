// Declarations, identifiers, redispatch stubs and stub records of the pass's new methods.
#include "emitter.h"

namespace derovod {

void writeNewMethods(HeaderWriter & /*out*/, Entry * /*cls*/, const PassValues & /*pass*/) {}

}  // namespace derovod
