// The class creation routine.
#include "emitter.h"

namespace derovod {

// Not written yet: writes nothing.
void writeClassCreationRoutine(HeaderWriter & /*out*/, Pass & /*pass*/) {}

}  // namespace derovod
