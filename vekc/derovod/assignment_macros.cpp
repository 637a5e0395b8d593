// The macros of the class's assignment operator: its entry macro and, per
// direct-init ancestor, the two macros that call that ancestor's default
// assignment operators when its mask bit is set.
#include <cstring>

#include "derovod/emitter.h"

namespace derovod {

namespace {

// One entry macro serves all four operators: its text names none of them.
bool overridesAssignment(const Pass &pass) {
    for (Entry *method = pass.cls->methodList; method != nullptr; method = method->next)
        if (belongsToPass(method, pass) && isDefaultAssignment(method->name)) return true;
    return false;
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

// The body after the mask test: VEKObject's part is only to step past its
// info record; every other ancestor's operator is called through the info.
void writeAssignBody(HeaderWriter &out, const Entry *ancestor, bool fromConstant) {
    if (isRootClass(ancestor)) {
        out.write("        /* special case VEKObject */\\\n");
        out.write("        ctrl->info = (vekAssignInfo*)(ctrl->infoSize + (char*)(ctrl->info));\n");
        return;
    }
    out.write("           ((vekTD_VEKObject_vekDefaultAssign) \\\n");
    if (fromConstant)
        out.write("               ctrl->info->defaultConstAssign) \\\n");
    else
        out.write("               ctrl->info->defaultNCArgAssign) \\\n");
    out.write(
        "                   ((VEKObject *)((void *) vekSelf), ctrl, (VEKObject *)((void *) fromObj))\n");
}

void writeAncestorAssignMacros(HeaderWriter &out, const char *className, int position,
                               const Entry *ancestor) {
    out.write("\n/* ...for %s */\n", ancestor->name);
    out.write("#define %s_Assign_%s_vekDefaultAssign(vekSelf, ctrl, fromObj) \\\n", className,
              ancestor->name);
    out.write("        if (myMask[%d]&1) \\\n", position);
    writeAssignBody(out, ancestor, false);
    out.write("#define %s_Assign_%s_vekDefaultConstAssign(vekSelf, ctrl, fromObj) \\\n", className,
              ancestor->name);
    out.write("        if (myMask[%d]&1) \\\n", position);
    writeAssignBody(out, ancestor, true);
}

}  // namespace

void writeAssignmentMacros(HeaderWriter &out, Pass &pass) {
    if (!overridesAssignment(pass)) return;
    const char *className = pass.cls->name;
    writeBeginAssignmentOp(out, pass, className, pass.directInit.count());
    out.comment("Ancestor_AssignmentOp Macros");
    pass.directInit.forEachAncestor([&](int position, const Entry *ancestor) {
        writeAncestorAssignMacros(out, className, position, ancestor);
    });
}

}  // namespace derovod
