// Apply stubs of the pass's new methods and the dummy externals of stubs named but not written here.
#include "emitter.h"

namespace derovod {

void writeApplyStubs(HeaderWriter & /*out*/, Entry * /*cls*/, const PassValues & /*pass*/) {}

}  // namespace derovod
