// The static, override, general and migrated method tables.
#include "emitter.h"

namespace derovod {

void writeRegistrationTables(HeaderWriter & /*out*/, Entry * /*cls*/, const PassValues & /*pass*/) {}

}  // namespace derovod
