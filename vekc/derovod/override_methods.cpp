// Declarations and identifiers of the pass's overrides, each with its parent call macros.
#include "emitter.h"

namespace derovod {

void writeOverrideMethods(HeaderWriter & /*out*/, Entry * /*cls*/, const PassValues & /*pass*/) {}

}  // namespace derovod
