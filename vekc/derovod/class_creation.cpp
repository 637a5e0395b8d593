// The class creation routine: it creates the parents and the explicit
// metaclass, builds the class and fills the parent-method pointers.
#include "derovod/emitter.h"

namespace derovod {

namespace {

void writeCreationCall(HeaderWriter &out, const char *className) {
    if (className == nullptr) className = "";
    out.write("    %sNewClass(", className);
    out.write("%s_MajorVersion,", className);
    out.write("%s_MinorVersion);\t/* static reference */\n", className);
}

// Creates each named parent unless it is "nolink", and returns the mask of
// the parents that are not "abstract": bit n for the n-th named parent, up
// to the 32nd. A parent the compiler gives no name (one repeating an
// earlier parent) takes the position of the next named one.
uint32_t writeParentCreationCalls(HeaderWriter &out, Entry *cls) {
    if (cls->parents == nullptr) return 1;
    constexpr int maskBits = 32;
    uint32_t mask = 0;
    int position = 0;
    for (EntryCell *cell = cls->parents; cell != nullptr; cell = cell->next) {
        Entry *reference = cell->entry;
        if (modifier(reference, "abstract") == nullptr && position < maskBits)
            mask |= uint32_t{1} << position;
        const char *parentName = vektgetNonRepeatedParent(reference, position);
        if (parentName == nullptr) continue;
        if (modifier(reference, "nolink") == nullptr) writeCreationCall(out, parentName);
        ++position;
    }
    return mask;
}

// The statements that fill one override's parent-method pointers, naming
// each parent by its place among all the class's parents.
void writePointerResolutions(HeaderWriter &out, const char *className,
                             const OverridePointers &pointers) {
    for (const ParentMethodPointer &pointer : pointers.parents) {
        out.write("    %s_parent_%s_%s_resolved = \n", className, pointer.parentName,
                  pointers.macroName.c_str());
        out.write("\tvekParentNumResolve(%sCClassData.parentMtab, %d, %sClassData.%s);\n",
                  className, pointer.parentNumber, pointer.classDataOwner, pointers.methodName);
    }
}

}  // namespace

void writeClassCreationRoutine(HeaderWriter &out, Pass &pass) {
    Entry *cls = pass.cls;
    const char *metaclassName = metaclassNameOf(cls);

    out.comment("Class Creation and Initialization");
    out.write("\n%s * VEKLINK %sNewClass (integer4 vektmajorVersion,\n", metaclassName, cls->name);
    out.write("\t\tinteger4 vektminorVersion)\n");
    out.write("{\n");
    out.write("    %s *result;\n", metaclassName);

    uint32_t parentMask = writeParentCreationCalls(out, cls);

    if (cls->metaclass != nullptr && modifier(cls->metaclass, "nolink") == nullptr) {
        out.write("    /* Explicit metaclass, so get it */ \n");
        writeCreationCall(out, vektclsname(cls->metaclass));
    }

    // All 32 bits set read as -1.
    out.write(
        "    result = (%s*) ((void*)(vekBuildClass(%d,&%sSCI, vektmajorVersion, vektminorVersion)));\n",
        metaclassName, static_cast<int32_t>(parentMask), cls->name);

    // The last override's pointers come first.
    for (auto pointers = pass.parentMethodPointers.rbegin();
         pointers != pass.parentMethodPointers.rend(); ++pointers)
        writePointerResolutions(out, cls->name, *pointers);

    out.write("    return result;\n");
    out.write("}\n");
}

}  // namespace derovod
