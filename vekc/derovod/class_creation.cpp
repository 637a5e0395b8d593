// The class creation routine.
#include "emitter.h"

namespace derovod {

void writeClassCreation(HeaderWriter & /*out*/, Entry * /*cls*/, const PassValues & /*pass*/) {}

}  // namespace derovod
