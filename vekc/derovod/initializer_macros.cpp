// The macros a class implementer uses in the bodies of the class's
// initializers and destructor: the Begin macros that set up the control
// record and the mask, and the ancestor macros that call each direct-init
// ancestor's initializers and destructor when its mask bit is set. The
// assignment-operator macros come first.
#include <cstdio>
#include <cstring>
#include <string>

#include "derovod/emitter.h"

namespace derovod {

namespace {

// The control argument is the initializer's first explicit argument. One
// without arguments has none; its macro still needs a name for the record.
const char *controlArgumentName(Entry *method) {
    Entry *control = vektnthArg(method, 0);
    return control != nullptr && control->name != nullptr ? control->name : "ctrl";
}

// What one call of writeInitializerMacros knows besides the pass.
struct InitializerMacros {
    HeaderWriter &out;
    Pass &pass;
    const DirectInitList &directInit;
    const char *className;
    int ancestorCount;  // every position counts, resolved or not
    bool defaultInitSeen = false;
    bool copyInitSeen = false;
    bool constCopyInitSeen = false;
    bool destructorWritten = false;
};

void writeBeginInitializer(InitializerMacros &m, const char *ctrl, const char *initializer) {
    HeaderWriter &out = m.out;
    out.write("#define %s_BeginInitializer_%s \\\n", m.className, initializer);
    out.write("   if (!%s) { \\\n", ctrl);
    out.write("      %s = &globalCtrl; \\\n", ctrl);
    // The template is copied into the record the macro was handed.
    out.write(
        "      memcpy(%s,&(((vekParentMtabStructPtr)%sCClassData.parentMtab)->initCtrl),sizeof(vekInitCtrl)); \\\n",
        ctrl, m.className);
    out.write("   } \\\n");
    out.write("   myMask = %s->mask; \\\n", ctrl);
    if (m.pass.hasInstanceData)
        out.write("   vekThis = (%sData*)((char*)vekSelf + %s->info->dataOffset);\\\n", m.className,
                  ctrl);
    out.write("   %s->info = (vekInitInfo*)(%s->infoSize + (char*)(%s->info)); \\\n", ctrl, ctrl,
              ctrl);
    out.write("   %s->mask += %d;\n", ctrl, m.ancestorCount);
}

void writeDestructorMacros(InitializerMacros &m) {
    HeaderWriter &out = m.out;
    out.write("#define %s_BeginDestructor \\\n", m.className);
    out.write("   if (!ctrl) { \\\n");
    out.write("      ctrl = &globalCtrl; \\\n");
    out.write(
        "      memcpy(ctrl,&(((vekParentMtabStructPtr)%sCClassData.parentMtab)->destructCtrl),sizeof(vekDestructCtrl)); \\\n",
        m.className);
    out.write("   } \\\n");
    if (m.pass.hasInstanceData)
        out.write("   vekThis = (%sData*)((char*)vekSelf + ctrl->info->dataOffset);\\\n",
                  m.className);
    out.write("   myMask = ctrl->mask; \n");
    out.write("#define %s_EndDestructor \\\n", m.className);
    out.write("   ctrl->info = (vekDestructInfo*)(ctrl->infoSize + (char*)(ctrl->info)); \\\n");
    out.write("   ctrl->mask += %d; \\\n", m.ancestorCount);
    // Ancestors are destroyed in the reverse order of their initialization.
    for (std::size_t i = m.directInit.classes.size(); i-- > 0;)
        if (Entry *ancestor = m.directInit.classes[i].ancestor)
            out.write("   %s_DeInit_%s_vekDestruct(vekSelf,0,ctrl); \\\n", m.className,
                      ancestor->name);
    out.write("   if (doFree) _%s->vekDeallocate((string)vekSelf);\n", m.className);
}

// The first part of the pass's entry and exit macros: the default
// initializers and the destructor the class overrides, by the walk of its
// methods, then the class's own initializers.
void writeEntryExitMacros(InitializerMacros &m) {
    m.out.comment("Macros for initializer/destructor entry/exit");
    forEachOwnMethod(m.pass, [&](const MethodFacts &method) {
        if (method.lifecycle == LifecycleMethod::none) return;
        // The ancestor sections follow the names alone, whatever the pass.
        if (method.lifecycle == LifecycleMethod::defaultInit) m.defaultInitSeen = true;
        if (method.lifecycle == LifecycleMethod::defaultCopyInit) m.copyInitSeen = true;
        if (method.lifecycle == LifecycleMethod::defaultConstCopyInit) m.constCopyInitSeen = true;

        if (!method.ofPass) return;
        if (lifecycleOf(method.lifecycle) == Lifecycle::defaultInitializer) {
            writeBeginInitializer(m, controlArgumentName(method.entry), method.name);
        } else if (!m.destructorWritten && method.lifecycle == LifecycleMethod::destruct) {
            writeDestructorMacros(m);
            m.destructorWritten = true;
        }
    });
    const EntryList &initializers = m.pass.initializerTable;
    if (initializers.count != 0) m.defaultInitSeen = true;
    for (uint32_t i = 0; i < initializers.count; ++i)
        writeBeginInitializer(m, controlArgumentName(initializers.items[i]),
                              initializers.items[i]->name);
}

constexpr AncestorCall copyInitCall{
    "Init",
    "vekDefaultCopyInit",
    "vekSelf, ctrl, fromObj",
    "vekInitInfo",
    "vekDefaultCopyInit",
    "defaultNCArgCopyInit",
    "ctrl, (VEKObject *)((void *) fromObj)",
};
constexpr AncestorCall constCopyInitCall{
    "Init",
    "vekDefaultConstCopyInit",
    "vekSelf, ctrl, fromObj",
    "vekInitInfo",
    "vekDefaultConstCopyInit",
    "defaultConstCopyInit",
    "ctrl, (VEKObject *)((void *) fromObj)",
};
constexpr AncestorCall defaultInitCall{
    "Init",           "vekDefaultInit", "vekSelf, ctrl", "vekInitInfo",
    "vekDefaultInit", "defaultInit",    "ctrl",
};
constexpr AncestorCall destructCall{
    "DeInit",          "vekDestruct", "vekSelf, doFree, ctrl", "vekDestructInfo", "vekDestruct",
    "defaultDestruct", "0, ctrl",
};

// The copy initializers' section: each ancestor's macro under its heading.
void writeCopySection(InitializerMacros &m, const AncestorCall &call) {
    m.directInit.forEachAncestor([&](int position, Entry *ancestor) {
        m.out.write("\n/* ...for %s */\n", ancestor->name);
        writeAncestorCall(m.out, m.className, call, position, ancestor);
    });
}

// A message goes out at once, before the diagnostic that follows it.
void keepInStepWithDiagnostics() { std::fflush(stdout); }

bool isShadowedParent(const Pass &pass, const Entry *ancestor) {
    const char *shadow = pass.settings.shadowValue;
    return shadow != nullptr && std::strcmp(shadow, ancestor->name) == 0;
}

// A shadow class stands in for its shadowed parent, so it cannot shadow a
// shadow class, and it must override every initializer of that parent.
void checkShadowedParent(InitializerMacros &m, Entry *ancestor, const EntryList &table) {
    if (modifier(ancestor, "shadow") != nullptr) {
        std::printf("error -- class %s cannot shadow the shadow class %s\n", m.className,
                    ancestor->name);
        keepInStepWithDiagnostics();
        vektmrierror(vektfilePath, 0, diag::shadow_check_failed, static_cast<char *>(nullptr));
    }
    for (uint32_t i = 0; i < table.count; ++i) {
        const char *initializer = table.items[i]->name;
        bool overridden = false;
        forEachOwnMethod(m.pass, [&](const MethodFacts &method) {
            overridden = overridden || (method.isOverride && method.ofPass &&
                                        std::strcmp(method.name, initializer) == 0);
        });
        if (overridden) continue;
        std::printf("error -- shadow class %s must override parent initializer %s::%s\n",
                    m.className, ancestor->name, initializer);
        keepInStepWithDiagnostics();
        vektmrierror(vektfilePath, 0, diag::shadow_check_failed, static_cast<char *>(nullptr));
    }
}

// The macro that calls the ancestor's initializer at `index` of its table:
// through the class object's direct-init classes for the shadowed parent,
// whose table the shadow class replaces, else through the ancestor's
// registered initializers.
void writePerInitializerMacro(InitializerMacros &m, int position, Entry *ancestor,
                              Entry *initializer, uint32_t index) {
    HeaderWriter &out = m.out;
    std::string arguments;
    {
        ServiceBuffer buffer(m.pass.buffers);
        const char *listed = vektshortArgList(buffer, initializer, ", ", 0, 1);
        if (listed != nullptr) arguments = listed;
    }
    out.write("#define %s_Init_%s_%s(%s) \\\n", m.className, ancestor->name, initializer->name,
              arguments.c_str());
    if (isRootClass(ancestor)) {
        writeRootClassStep(out, "vekInitInfo");
        return;
    }
    out.write("        if (myMask[%d]&1) \\\n", position);
    out.write("           ((vekTD_%s_%s) \\\n", ancestor->name, initializer->name);
    if (isShadowedParent(m.pass, ancestor))
        out.write("              _%s->_get_vekDirectInitClasses()._buffer[%d]->\\\n"
                  "                  vekFindSMethodOk(vekIdFromString(\"%s::%s\")))\\\n",
                  m.className, position, ancestor->name, initializer->name);
    else
        out.write(
            "              ((vekParentMtabStructPtr)(%sCClassData.parentMtab))->initializers[%d]) \\\n",
            ancestor->name, static_cast<int>(index));
    out.write("\t\t(%s)\n", arguments.c_str());
}

void writeInitDeInitMacros(InitializerMacros &m, int position, Entry *ancestor) {
    EntryList table = buildInitializerTable(ancestor, m.pass.number, classSourceFile(ancestor));
    m.out.write("\n/* ...for %s */\n", ancestor->name);
    if (m.defaultInitSeen) {
        writeAncestorCall(m.out, m.className, defaultInitCall, position, ancestor);
        if (table.count != 0 && isShadowedParent(m.pass, ancestor))
            checkShadowedParent(m, ancestor, table);
        for (uint32_t j = 0; j < table.count; ++j)
            writePerInitializerMacro(m, position, ancestor, table.items[j], j);
    }
    // The destructor's mask runs the other way: the last ancestor
    // initialized is the first destroyed.
    if (m.destructorWritten)
        writeAncestorCall(m.out, m.className, destructCall, m.ancestorCount - 1 - position,
                          ancestor);
    releaseItemsArray(table);
}

}  // namespace

void writeRootClassStep(HeaderWriter &out, const char *infoType) {
    out.write("        /* special case VEKObject */\\\n");
    out.write("        ctrl->info = (%s*)(ctrl->infoSize + (char*)(ctrl->info));\n", infoType);
}

void writeAncestorCall(HeaderWriter &out, const char *className, const AncestorCall &call,
                       int maskBit, const Entry *ancestor) {
    out.write("#define %s_%s_%s_%s(%s) \\\n", className, call.kind, ancestor->name, call.method,
              call.parameters);
    out.write("        if (myMask[%d]&1) \\\n", maskBit);
    if (isRootClass(ancestor)) {
        writeRootClassStep(out, call.infoType);
        return;
    }
    out.write("           ((vekTD_VEKObject_%s) \\\n", call.typedefMethod);
    out.write("               ctrl->info->%s) \\\n", call.infoMember);
    out.write("                   ((VEKObject *)((void *) vekSelf), %s)\n", call.arguments);
}

void writeInitializerMacros(HeaderWriter &out, Pass &pass) {
    writeAssignmentMacros(out, pass);

    InitializerMacros m{out, pass, pass.directInit, pass.cls->name, pass.directInit.count()};
    writeEntryExitMacros(m);
    if (m.copyInitSeen) {
        out.comment("Ancestor_CopyInit Macros");
        writeCopySection(m, copyInitCall);
    }
    if (m.constCopyInitSeen) {
        out.comment("Ancestor_ConstCopyInit Macros");
        writeCopySection(m, constCopyInitCall);
    }
    if (m.defaultInitSeen || m.destructorWritten) {
        out.comment("Ancestor_Init/DeInit Macros");
        m.directInit.forEachAncestor(
            [&](int position, Entry *ancestor) { writeInitDeInitMacros(m, position, ancestor); });
    }
}

}  // namespace derovod
