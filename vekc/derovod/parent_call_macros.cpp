// The macros through which an override calls its parents' implementations;
// the pointers they declare are recorded for the class creation routine.
#include <algorithm>
#include <cstring>
#include <functional>

#include "derovod/emitter.h"

namespace derovod {

namespace {

// While the typedef is made, the class entry is named "xih_<class>" so that
// the type's name is "vekTD_xih_<class>_<method>". The temporary name is
// the compiler's storage; the entry gets its own name back on every path.
class TypedefClassName {
public:
    explicit TypedefClassName(Entry *cls) : cls_(cls), saved_(cls->name) {
        std::string name = formatText("xih_%s", saved_);
        temporary_ = static_cast<char *>(vektsmalloc(name.size() + 1, 0));
        std::memcpy(temporary_, name.c_str(), name.size() + 1);
        cls_->name = temporary_;
    }
    ~TypedefClassName() {
        cls_->name = saved_;
        vektsmfree(temporary_, 0);
    }
    TypedefClassName(const TypedefClassName &) = delete;
    TypedefClassName &operator=(const TypedefClassName &) = delete;

private:
    Entry *cls_;
    char *saved_;
    char *temporary_;
};

void writeTypedef(HeaderWriter &out, Pass &pass, Entry *parentMethod) {
    ServiceBuffer buffer(pass.buffers);
    const char *text;
    {
        TypedefClassName renamed(pass.cls);
        text = vektfullTypedef(buffer, pass.cls, parentMethod);
    }
    out.write("typedef %s;\n", text != nullptr ? text : "");
}

// The short form "parent_<suffix>" of a parent macro, guarded: a second
// definition of the same short form withdraws it for good.
void writeUnqualifiedShortForm(HeaderWriter &out, const char *suffix, const char *className,
                               const char *parentName, const char *macroName) {
    out.write("#ifndef VEKGD_pmc_parent_%s\n", suffix);
    out.write("  #ifdef parent_%s\n", suffix);
    out.write("    #define VEKGD_pmc_parent_%s\n", suffix);
    out.write("    #undef parent_%s\n", suffix);
    out.write("  #else\n");
    out.write("#define parent_%s %s_parent_%s_%s\n", suffix, className, parentName, macroName);
    out.write("  #endif\n");
    out.write("#endif\n");
}

// "parent_<parent>_<suffix>", guarded the same way.
void writeQualifiedShortForm(HeaderWriter &out, const char *suffix, const char *className,
                             const char *parentName, const char *macroName) {
    out.write("#ifndef VEKGD_pmc_parent_%s_%s\n", parentName, suffix);
    out.write("  #ifdef parent_%s_%s\n", parentName, suffix);
    out.write("    #define VEKGD_pmc_parent_%s_%s\n", parentName, suffix);
    out.write("    #undef parent_%s_%s\n", parentName, suffix);
    out.write("  #else\n");
    out.write("    #define parent_%s_%s %s_parent_%s_%s\n", parentName, suffix, className,
              parentName, macroName);
    out.write("  #endif\n");
    out.write("#endif\n");
}

// Whether the override gets parent macros whose pointers are resolved.
bool meetsMacroCondition(Entry *method, const Pass &pass) {
    return belongsToPass(method, pass) && !carries(method, "init") &&
           modifier(method->overriddenMethod, "init") == nullptr &&
           !isSpecialLifecycleMethod(method);
}

// Offers the parent's methods in the order a name is looked for: its
// inherited methods, then its own.
template <class Visit>
void forEachMethodOf(Entry *parentClass, Visit &&visit) {
    for (EntryCell *cell = parentClass->inheritedMethods; cell != nullptr; cell = cell->next)
        if (cell->entry != nullptr && cell->entry->name != nullptr) visit(cell->entry);
    for (Entry *own = parentClass->methodList; own != nullptr; own = own->next)
        if (own->name != nullptr) visit(own);
}

// The first of the parent's inherited methods of the name, else the first
// of its own methods of the name.
Entry *parentMethodNamed(Entry *parentClass, const char *name) {
    Entry *found = nullptr;
    if (parentClass != nullptr && name != nullptr)
        forEachMethodOf(parentClass, [&](Entry *method) {
            if (found == nullptr && sameName(method->name, name)) found = method;
        });
    return found;
}

// The metaclass inherits the class-object class's methods: the one of the
// name stands in for a parent that has none.
Entry *classObjectMethodNamed(const Pass &pass, const char *name) {
    if (!pass.isMetaclassPass() || vektvekcls == nullptr) return nullptr;
    for (Entry *own = vektvekcls->methodList; own != nullptr; own = own->next)
        if (sameName(own->name, name)) return own;
    return nullptr;
}

// The name that stands for the parent in macro names, or null when the
// compiler gives none. Parents may share a metaclass (most have VEKClass):
// its macros and pointer are declared for the first such parent only, or
// the header would define them twice.
const char *macroParentName(Entry *parentReference, const Pass &pass, NameIndex &metaclasses) {
    if (!pass.isMetaclassPass()) {
        Entry *parentClass = parentClassOf(parentReference);
        return parentClass != nullptr ? parentClass->name : nullptr;
    }
    const char *name = vektgetNonRepeatedParent(parentReference, 0);
    if (name == nullptr) return nullptr;
    return metaclasses.add(name, parentReference) == nullptr ? name : nullptr;
}

// Made when the first override asks: each parent's name in the macros, and
// the methods of the overrides' names of each parent that has a name.
const ParentMethodTable &parentMethodTable(Pass &pass) {
    if (pass.parentMethods) return *pass.parentMethods;
    ParentMethodTable &table = pass.parentMethods.emplace(pass.nameKeys);
    for (Entry *method = pass.cls->methodList; method != nullptr; method = method->next)
        if (isOverride(method) && method->name != nullptr)
            table.overrideOfName.add(method->name, method);
    NameIndex metaclasses;
    for (EntryCell *cell = pass.cls->parents; cell != nullptr; cell = cell->next) {
        std::size_t position = table.references.size();
        const char *name = macroParentName(cell->entry, pass, metaclasses);
        table.references.push_back(cell->entry);
        table.macroNames.push_back(name);
        Entry *parentClass = parentClassOf(cell->entry);
        if (name == nullptr || parentClass == nullptr) continue;
        forEachMethodOf(parentClass, [&](Entry *method) {
            if (const Entry *override = table.overrideOfName.find(method->name))
                table.methods.push_back({override, position, method});
        });
    }
    // By override, each parent's first method of the name kept.
    std::stable_sort(table.methods.begin(), table.methods.end(),
                     [](const ParentMethodTable::Found &a, const ParentMethodTable::Found &b) {
                         return std::less<const Entry *>{}(a.override, b.override);
                     });
    auto last =
        std::unique(table.methods.begin(), table.methods.end(),
                    [](const ParentMethodTable::Found &a, const ParentMethodTable::Found &b) {
                        return a.override == b.override && a.position == b.position;
                    });
    table.methods.erase(last, table.methods.end());
    return table;
}

// Visits, in parent order, each parent that has a name in the macros and a
// method of the name: visit(position, the parent's name in the macros,
// method) returns whether to go on.
template <class Visit>
void forEachParentMethod(Pass &pass, Entry *method, Visit &&visit) {
    using Found = ParentMethodTable::Found;
    const ParentMethodTable &table = parentMethodTable(pass);
    const Entry *override =
        method->name != nullptr ? table.overrideOfName.find(method->name) : nullptr;
    auto [first, last] =
        std::equal_range(table.methods.begin(), table.methods.end(), Found{override, 0, nullptr},
                         [](const Found &a, const Found &b) {
                             return std::less<const Entry *>{}(a.override, b.override);
                         });
    Entry *standIn = classObjectMethodNamed(pass, method->name);
    if (override != nullptr && standIn == nullptr) {
        for (auto found = first; found != last; ++found)
            if (!visit(found->position, table.macroNames[found->position], found->method)) return;
        return;
    }
    // Every named parent has a method of the name, or the name is none of
    // the overrides' and each parent is searched.
    for (std::size_t position = 0; position < table.references.size(); ++position) {
        if (table.macroNames[position] == nullptr) continue;
        Entry *reference = table.references[position];
        while (first != last && first->position < position) ++first;
        Entry *parentMethod = nullptr;
        if (first != last && first->position == position)
            parentMethod = first->method;
        else if (override == nullptr)
            parentMethod = parentMethodNamed(parentClassOf(reference), method->name);
        if (parentMethod == nullptr) parentMethod = standIn;
        if (parentMethod != nullptr && !visit(position, table.macroNames[position], parentMethod))
            return;
    }
}

// The name that stands for the method in macro names.
std::string macroMethodName(Entry *method, const Pass &pass) {
    if (!pass.isMetaclassPass()) return formatText("%s", method->name);
    // Without "classprefix" the metaclass's methods have no prefix.
    const char *prefix = pass.classPrefixValue != nullptr ? pass.classPrefixValue : "";
    return formatText("%s%s", prefix, method->name);
}

// The class whose ClassData holds the token a pointer is resolved by: the
// introducer of the method in the class pass; in the metaclass pass the
// introducer of the parent's method, under its metaclass's name when the
// method carries "class".
const char *classDataOwner(const Pass &pass, Entry *parentMethod, const char *introducerName) {
    const char *owner = introducerName;
    if (pass.isMetaclassPass()) {
        Entry *introducedBy = parentMethod->introducedBy;
        if (modifier(parentMethod, "class") != nullptr)
            owner = vektclsname(introducedBy);
        else
            owner = introducedBy != nullptr ? introducedBy->name : "";
    }
    return owner != nullptr ? owner : "";
}

}  // namespace

bool isSpecialLifecycleMethod(Entry *method) {
    return lifecycleOf(method->name) != Lifecycle::none || carries(method, "init");
}

void writeParentCallMacros(HeaderWriter &out, Pass &pass, Entry *method, const char *args,
                           const char *introducerName) {
    Entry *cls = pass.cls;
    const char *className = cls->name;
    const char *methodName = method->name;
    std::string macroName = macroMethodName(method, pass);
    const char *macro = macroName.c_str();
    // The plain method name repeats a short form only where it differs from
    // the macro name: a repeat under the same name would find its own short
    // form defined and withdraw it.
    bool repeatWithOwnName = pass.isMetaclassPass() && !sameName(macro, methodName);
    bool macros = meetsMacroCondition(method, pass);
    bool singleParent = parentMethodTable(pass).references.size() == 1;

    bool foundInAParent = false;
    std::string parents;
    int parentLines = 0;
    OverridePointers pointers{methodName, macroName, {}};
    forEachParentMethod(
        pass, method, [&](std::size_t position, const char *parentName, Entry *parentMethod) {
            if (!foundInAParent) {
                foundInAParent = true;
                writeTypedef(out, pass, parentMethod);
                parents = formatText("#define %s_parents_%s(%s) (\\\n", className, macro, args);
            }
            // Without macros the typedef is all an override gets.
            if (!macros) return false;

            out.write("/* define the parent method call macro */\n");
            if (sameName(methodName, "vekInit") || sameName(methodName, "vekUninit")) {
                out.write("#define %s_parent_%s_%s(__vekSelf) \\\n", className, parentName, macro);
                out.write(
                    "\tvekSelf = (__vekSelf,vekSelf) /* pcalls for vekInit/vekUninit turned off */\n");
            } else {
                out.write("static vekMethodProc* %s_parent_%s_%s_resolved;\n", className,
                          parentName, macro);
                pointers.parents.push_back({static_cast<int>(position) + 1, parentName,
                                            classDataOwner(pass, parentMethod, introducerName)});
                out.write("#define %s_parent_%s_%s(%s) \\\n", className, parentName, macro, args);
                out.write("  ((( vekTD_xih_%s_%s ) \\\n      %s_parent_%s_%s_resolved) \\\n",
                          className, methodName, className, parentName, macro);
                out.write("\t(%s))\n", args);
            }
            out.write("/* define a variety of (possibly ambiguous) short forms */\n");
            parents +=
                formatText("   %s_parent_%s_%s(%s),\\\n", className, parentName, macro, args);
            ++parentLines;

            if (singleParent) {
                writeUnqualifiedShortForm(out, macro, className, parentName, macro);
                if (repeatWithOwnName)
                    writeUnqualifiedShortForm(out, methodName, className, parentName, macro);
            }
            writeQualifiedShortForm(out, macro, className, parentName, macro);
            if (repeatWithOwnName)
                writeQualifiedShortForm(out, methodName, className, parentName, macro);
            return true;
        });

    if (!pointers.parents.empty()) pass.parentMethodPointers.push_back(std::move(pointers));
    if (!foundInAParent) {
        vektmriinternal(classSourceFile(cls), method->line, diag::override_without_parent_method,
                        className, methodName, static_cast<char *>(nullptr));
        return;
    }
    // Initializers and the destructor call their parents through their own
    // entry macros.
    if (carries(method, "init") || carries(method->overriddenMethod, "init") ||
        sameName(methodName, "vekDestruct"))
        return;
    if (sameName(methodName, "vekInit")) {
        out.write("#define %s_parents_vekInit(vekSelf) (vekSelf)\n", className);
    } else if (sameName(methodName, "vekUninit")) {
        out.write("#define %s_parents_vekUninit(vekSelf) (vekSelf)\n", className);
    } else if (parentLines > 0) {
        // The last line's ",\\\n" gives way to the closing parenthesis.
        parents.resize(parents.size() - 3);
        out.write("%s)\n", parents.c_str());
    }
}

}  // namespace derovod
