// Class identities, the data, procedure and select-inherited tables and the static class information.
#include "emitter.h"

namespace derovod {

void writeClassInfo(HeaderWriter & /*out*/, Entry * /*cls*/, const PassValues & /*pass*/) {}

}  // namespace derovod
