// The heading of the class object's routines and structures, then the
// method registration tables.
#include "emitter.h"

namespace derovod {

void writeRegistrationTables(HeaderWriter &out, Pass & /*pass*/) {
    out.comment("-- Routines and Structures to create the class object");
    out.write("\n");
    // The tables themselves are not written yet.
}

}  // namespace derovod
