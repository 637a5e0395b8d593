// The macros of the class's assignment operator: its entry macro and, per
// direct-init ancestor, the two macros that call that ancestor's default
// assignment operators when its mask bit is set.
#include <cstring>

#include "derovod/emitter.h"

namespace derovod {

namespace {

// One entry macro serves all four operators: its text names none of them.
bool overridesAssignment(const Pass &pass) {
    bool overrides = false;
    forEachOwnMethod(pass, [&](const MethodFacts &method) {
        overrides = overrides || (method.ofPass &&
                                  lifecycleOf(method.lifecycle) == Lifecycle::defaultAssignment);
    });
    return overrides;
}

void writeBeginAssignmentOp(HeaderWriter &out, const Pass &pass, const char *className,
                            int ancestorCount) {
    out.comment("Macro for assignmentOp entry");
    out.write("#define %s_BeginAssignmentOp \\\n", className);
    out.write("   if (!ctrl) { \\\n");
    out.write("      ctrl = &globalCtrl;\\\n");
    out.write(
        "      memcpy(ctrl,&(((vekParentMtabStructPtr)%sCClassData.parentMtab)->assignCtrl),sizeof(vekAssignCtrl)); \\\n",
        className);
    out.write("   } \\\n");
    out.write("   myMask = ctrl->mask; \\\n");
    if (pass.hasInstanceData)
        out.write("   vekThis = (%sData*)((char*)vekSelf + ctrl->info->dataOffset);\\\n",
                  className);
    out.write("   ctrl->info = (vekAssignInfo*)(ctrl->infoSize + (char*)(ctrl->info)); \\\n");
    out.write("   ctrl->mask += %d;\n", ancestorCount);
}

constexpr AncestorCall assignCall{
    "Assign",
    "vekDefaultAssign",
    "vekSelf, ctrl, fromObj",
    "vekAssignInfo",
    "vekDefaultAssign",
    "defaultNCArgAssign",
    "ctrl, (VEKObject *)((void *) fromObj)",
};
// The operator from a constant takes the type of the other one.
constexpr AncestorCall constAssignCall{
    "Assign",
    "vekDefaultConstAssign",
    "vekSelf, ctrl, fromObj",
    "vekAssignInfo",
    "vekDefaultAssign",
    "defaultConstAssign",
    "ctrl, (VEKObject *)((void *) fromObj)",
};

}  // namespace

void writeAssignmentMacros(HeaderWriter &out, Pass &pass) {
    if (!overridesAssignment(pass)) return;
    const char *className = pass.cls->name;
    writeBeginAssignmentOp(out, pass, className, pass.directInit.count());
    out.comment("Ancestor_AssignmentOp Macros");
    pass.directInit.forEachAncestor([&](int position, const Entry *ancestor) {
        out.write("\n/* ...for %s */\n", ancestor->name);
        writeAncestorCall(out, className, assignCall, position, ancestor);
        writeAncestorCall(out, className, constAssignCall, position, ancestor);
    });
}

}  // namespace derovod
