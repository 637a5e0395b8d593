// Class identities and the static class information.
#include "emitter.h"

namespace derovod {

// Not written yet: writes nothing.
void writeClassInfo(HeaderWriter & /*out*/, Pass & /*pass*/) {}

}  // namespace derovod
