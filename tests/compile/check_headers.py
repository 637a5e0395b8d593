#!/usr/bin/env python3
"""Compiles the headers vekc writes, as a class implementer and a client would.

For every IDL input and every stub mode, writes the implementation header
(xih) and the usage header (xh), then compiles
  - for each class, an implementation file that defines <Class>_Class_Source
    (and its metaclass's), METHOD_MACROS and VARIABLE_MACROS, includes the
    implementation header and defines every method procedure of the class;
    each body uses the class's GetData macro, the method's parent call
    macros and its Begin/End macros where the class has them;
  - a client file in C that includes only the usage header and uses each
    class's creation routine, class data and procedure types;
the first as C++17 with g++ and clang++, the second as C11 with gcc and clang,
each with -fsyntax-only and warnings as errors (docs/xh.md lists the four
warnings that the implementation header's fixed text draws, which are off).

  check_headers.py --vekc VEKC --runtime DIR [--m32] [--mode M]... [-I DIR]...
                   [--implementation FILE] [--drop-line TEXT] [--keep DIR]
                   [--tree] input.idl|directory...

The usage headers of the IDL files an input includes are written beside its
own, as its parents' and migration sources' headers.

The implementation files see Implementer/ beside this script, the headers
of an implementer's own that pass-through text of the tree's inputs
includes.

--tree takes every IDL file under the directories given, subdirectories
included, each with its own directory and that directory's Inputs on the
include path, and leaves out an input that vekc rejects in a mode (as the
tree's error tests are); it still fails when nothing at all compiles.

--implementation compiles the given implementation file instead of the
generated one (examples/hello.cpp, the one docs/using.md shows).

--drop-line removes every line of the implementation header that contains
TEXT before it is compiled: a test shows with it that a broken table row
fails the check. Exit status 0 when everything compiles, 1 otherwise.
"""
import argparse
import concurrent.futures
import os
import re
import shutil
import subprocess
import sys
import tempfile

MODES = {
    "default": [],
    "vekboot": ["-m", "vekboot"],
    "notc": ["-m", "notc"],
    "oidl": ["-m", "csc"],
}

def compiler(*names):
    """The first of the names that is installed (clang may be versioned only)."""
    return next((name for name in names if shutil.which(name)), names[0])


CXX_COMPILERS = [compiler("g++"), compiler("clang++", "clang++-14")]
C_COMPILERS = [compiler("gcc"), compiler("clang", "clang-14")]
# The implementation header's fixed text draws four warnings, which are
# off: it binds string literals to "char *" (the method name and descriptor
# strings), initializes only the first member of the class data structures
# (and the general table's allocation rows only in part), writes the rows
# of four tables without braces, and, where the run time makes the stubs
# (vekboot), defines static redispatch and apply stubs that nothing in the
# header names.
CXX_FLAGS = ["-std=c++17", "-Wall", "-Wextra", "-Werror", "-Wno-write-strings",
             "-Wno-missing-field-initializers", "-Wno-missing-braces", "-Wno-unused-function",
             "-fsyntax-only"]
C_FLAGS = ["-std=c11", "-pedantic", "-Wall", "-Wextra", "-Werror", "-fsyntax-only"]

# The implementer's own headers that pass-through text includes.
IMPLEMENTER_HEADERS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "Implementer")

IDENTIFIER = re.compile(r"[A-Za-z_][A-Za-z0-9_]*")


def parameter_name(declaration):
    """The declared name of one parameter: "long v[10]" -> "v"."""
    declaration = declaration.split("[", 1)[0]
    names = IDENTIFIER.findall(declaration)
    return names[-1] if names else None


class Procedure:
    def __init__(self, text):
        # text: "VEK_Scope long VEKLINK sayHi(Hello *vekSelf,\n\t\tlong times)"
        self.declaration = text
        head, _, rest = text.partition("(")
        self.name = IDENTIFIER.findall(head)[-1]
        before = head[: head.rfind(self.name)]
        before = before.replace("VEK_Scope", "", 1).replace("extern \"C\"", "")
        self.return_type = before.replace("VEKLINK", "").strip()
        parameters = rest[: rest.rfind(")")]
        self.parameters = [p.strip() for p in parameters.split(",") if p.strip() not in ("", "void")]
        self.parameter_names = [parameter_name(p) for p in self.parameters]
        self.owner = None
        if self.parameters and self.parameter_names[0] == "vekSelf":
            self.owner = self.parameters[0].split("*")[0].strip()


class Macros:
    """The function-like and object-like macros the header defines."""

    def __init__(self, text):
        self.parameters = {}
        for match in re.finditer(r"^\s*#\s*define\s+(\w+)(\(([^)]*)\))?", text, re.M):
            params = match.group(3)
            self.parameters[match.group(1)] = (
                None if params is None else [p.strip() for p in params.split(",") if p.strip()])
        self.text = text

    def defined(self, name):
        return name in self.parameters

    def body_mentions(self, name, words):
        match = re.search(r"^#define " + re.escape(name) + r"\b(.*?)(?<!\\)\n", self.text, re.M | re.S)
        return match is not None and words in match.group(1)

    def starting(self, prefix):
        return sorted(name for name in self.parameters if name.startswith(prefix))


def call(name, parameters):
    return "%s(%s)" % (name, ", ".join(parameters))


def class_groups(header):
    """The header's passes, a class's metaclass pass with the class's."""
    guards = list(re.finditer(r"^#ifndef VEK_\w+_(m?xih)$", header, re.M))
    groups = []
    for index, guard in enumerate(guards):
        end = guards[index + 1].start() if index + 1 < len(guards) else len(header)
        if guard.group(1) == "xih" or not groups:
            groups.append("")
        groups[-1] += header[guard.start():end]
    return groups


def implementation_file(stem, header, group):
    """The implementation file of one class (and its metaclass): as a class
    implementer writes it, one per class, since the procedures of two classes
    may share their names."""
    macros = Macros(header)
    classes = re.findall(r"^#if \(defined\((\w+)_Class_Source\)", group, re.M)
    lines = ["/* The implementation file of %s in %s.xih, written by check_headers.py. */"
             % (" and ".join(classes), stem)]
    for cls in classes:
        lines.append("#define %s_Class_Source" % cls)
    lines += ["#define METHOD_MACROS", "#define VARIABLE_MACROS", '#include "%s.xih"' % stem, ""]

    declarations = re.findall(r"^VEK_Scope [^;{]*\)(?=;)", group, re.M)
    defined = set()
    for text in declarations:
        procedure = Procedure(text)
        if procedure.name in defined:
            continue
        defined.add(procedure.name)
        lines.append(procedure.declaration)
        lines.append("{")
        lines += body(procedure, macros)
        lines.append("}")
        lines.append("")
    return "\n".join(lines) + "\n"


def body(procedure, macros):
    statements = ["    (void)%s;" % name for name in procedure.parameter_names if name]
    cls, name = procedure.owner, procedure.name
    available = set(procedure.parameter_names)

    def calls(prefix, fallback=None):
        """The macros for this method (prefix ... _name), else for the fallback."""
        for suffix in (name, fallback):
            usable = [macro for macro in macros.starting(prefix) if suffix and macro.endswith("_" + suffix)
                      and macros.parameters[macro] is not None and set(macros.parameters[macro]) <= available]
            for macro in usable:
                statements.append("    %s;" % call(macro, macros.parameters[macro]))
            if usable:
                return

    if cls is not None:
        kind = None
        if macros.defined("%s_BeginInitializer_%s" % (cls, name)):
            kind = ("vekInitCtrl", "%s_BeginInitializer_%s" % (cls, name), None, "%s_Init_" % cls,
                    "vekDefaultInit")
        elif name == "vekDestruct" and macros.defined("%s_BeginDestructor" % cls):
            kind = ("vekDestructCtrl", "%s_BeginDestructor" % cls, "%s_EndDestructor" % cls, None, None)
        elif name.startswith("vekDefault") and name.endswith("Assign") and \
                macros.defined("%s_BeginAssignmentOp" % cls):
            kind = ("vekAssignCtrl", "%s_BeginAssignmentOp" % cls, None, "%s_Assign_" % cls, "vekDefaultAssign")
        if kind is not None:
            control, begin, end, ancestors, fallback = kind
            statements.append("    %s globalCtrl;" % control)
            statements.append("    vekBooleanVector myMask;")
            # An initializer without arguments of its own has no control
            # record: the implementer declares the one its macros name.
            if control == "vekInitCtrl" and "ctrl" not in available:
                statements.append("    %s *ctrl = 0;" % control)
                available.add("ctrl")
            if macros.body_mentions(begin, "vekThis"):
                statements.append("    %sData *vekThis;" % cls)
            statements.append("    %s;" % begin)
            if ancestors:
                calls(ancestors, fallback)
            if end:
                statements.append("    %s;" % end)
            statements.append("    (void)myMask;")
            if macros.body_mentions(begin, "vekThis"):
                statements.append("    (void)vekThis;")
        else:
            if macros.defined("%sGetData" % cls) and "vekSelf" in available:
                statements.append("    %sData *vekThis = %sGetData(vekSelf);" % (cls, cls))
                statements.append("    (void)vekThis;")
            for macro in ("%s_parents_%s" % (cls, name),):
                if macros.defined(macro) and set(macros.parameters[macro] or []) <= available:
                    statements.append("    (void)%s;" % call(macro, macros.parameters[macro]))
            calls("%s_parent_" % cls)
    if procedure.return_type != "void":
        statements.append("    %s vekResult{};" % procedure.return_type)
        statements.append("    return vekResult;")
    return statements


def client_file(stem, usage):
    """A C file that uses every class of the usage header."""
    lines = ["/* A client of %s.xh, written by check_headers.py. */" % stem, '#include "%s.xh"' % stem, ""]
    for cls in re.findall(r"^#define (\w+)_MajorVersion ", usage, re.M):
        meta = re.search(r"^(\w+) \*VEKLINK %sNewClass\(" % re.escape(cls), usage, re.M).group(1)
        lines.append("void vekUse_%s(void);" % cls)
        lines.append("void vekUse_%s(void)" % cls)
        lines.append("{")
        lines.append("    %s *cls = %sNewClass(%s_MajorVersion, %s_MinorVersion);" % (meta, cls, cls, cls))
        lines.append("    %s *object = (%s *) 0;" % (cls, cls))
        for typedef in re.findall(r"\*(vekTD_%s_\w+)\)" % re.escape(cls), usage):
            lines.append("    %s %s_p = 0;" % (typedef, typedef))
            lines.append("    (void)%s_p;" % typedef)
        lines.append("    (void)cls;")
        lines.append("    (void)object;")
        lines.append("    (void)_%s;" % cls)
        lines.append("    (void)%sCClassData.instanceDataToken;" % cls)
        lines.append("}")
        lines.append("")
    return "\n".join(lines) + "\n"


def dependencies(path, source):
    """The IDL files a vekc dependency file lists, other than the input and
    the base definitions."""
    with open(path) as file:
        text = file.read().replace("\\\n", " ")
    names = []
    for line in text.splitlines():
        _, colon, prerequisites = line.partition(": ")
        if colon:
            names += [name for name in prerequisites.split() if name.endswith(".idl")]
    return [name for name in dict.fromkeys(names)
            if os.path.abspath(name) != os.path.abspath(source) and "/share/vekc/" not in name]


def run(command, cwd=None):
    result = subprocess.run(command, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    return result.returncode, result.stdout


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--vekc", required=True)
    parser.add_argument("--runtime", required=True, help="the run-time headers' directory")
    parser.add_argument("--m32", action="store_true", help="compile for the 32-bit target")
    parser.add_argument("--mode", action="append", choices=sorted(MODES))
    parser.add_argument("-I", dest="include", action="append", default=[],
                        help="vekc's include path; the usage headers of its IDL files are written too")
    parser.add_argument("--vekc-option", action="append", default=[], help="an option for vekc")
    parser.add_argument("--implementation", help="compile this implementation file instead of a generated one")
    parser.add_argument("--drop-line", help="remove the implementation header's lines holding this text")
    parser.add_argument("--keep", help="write the files into this directory and keep them")
    parser.add_argument("--tree", action="store_true",
                        help="every IDL file under the directories; inputs vekc rejects are left out")
    parser.add_argument("inputs", nargs="+")
    options = parser.parse_args()

    modes = options.mode or list(MODES)
    scratch = os.path.abspath(options.keep or tempfile.mkdtemp(prefix="vekc-compile."))
    target = ["-m32"] if options.m32 else []
    jobs = []
    failures = []
    dropped = 0
    rejected = 0
    sources = []
    for name in options.inputs:
        if os.path.isdir(name) and options.tree:
            sources += sorted(os.path.join(top, file) for top, _, files in os.walk(name)
                              for file in files if file.endswith(".idl"))
        elif os.path.isdir(name):
            sources += sorted(os.path.join(name, file) for file in os.listdir(name) if file.endswith(".idl"))
        else:
            sources.append(name)
    for number, source in enumerate(sources):
        stem = os.path.splitext(os.path.basename(source))[0]
        include_path = list(options.include)
        if options.tree:
            beside = os.path.dirname(source)
            include_path += [beside] + [os.path.join(beside, "Inputs")] * os.path.isdir(os.path.join(beside, "Inputs"))
        for mode in modes:
            # Numbered: two inputs of the tree may share a stem.
            directory = os.path.join(scratch, "%s.%s" % (stem, mode) if not options.tree else
                                     "%d.%s.%s" % (number, stem, mode))
            os.makedirs(directory, exist_ok=True)
            includes = options.vekc_option + [argument for directory in include_path
                                              for argument in ("-I", directory)]
            depfile = os.path.join(directory, stem + ".d")
            status, output = run([options.vekc, "-s", "xih", "-s", "xh", "-o", directory, "-M", depfile] +
                                 includes + MODES[mode] + [source])
            if status != 0 and options.tree:
                rejected += 1
                continue
            # The usage headers of the files the input includes.
            for included in dependencies(depfile, source) if status == 0 else []:
                status, output = run([options.vekc, "-s", "xh", "-o", directory] + includes + MODES[mode] +
                                     [included])
                if status != 0:
                    break
            if status != 0:
                failures.append("vekc failed on %s in mode %s:\n%s" % (source, mode, output))
                continue
            xih_path = os.path.join(directory, stem + ".xih")
            if options.tree and not os.path.exists(xih_path):
                continue  # a file without classes has no headers to compile
            with open(xih_path) as file:
                header = file.read()
            if options.drop_line:
                kept = [line for line in header.splitlines(True) if options.drop_line not in line]
                dropped += header.count("\n") - len(kept)
                header = "".join(kept)
                with open(xih_path, "w") as file:
                    file.write(header)
            with open(os.path.join(directory, stem + ".xh")) as file:
                usage = file.read()
            if options.implementation:
                with open(options.implementation) as given:
                    implementations = {"impl.cpp": given.read()}
            else:
                implementations = {"impl%d.cpp" % index: implementation_file(stem, header, group)
                                   for index, group in enumerate(class_groups(header))}
            for name, text in implementations.items():
                with open(os.path.join(directory, name), "w") as file:
                    file.write(text)
            with open(os.path.join(directory, "client.c"), "w") as file:
                file.write(client_file(stem, usage))
            include = ["-I", directory, "-I", os.path.abspath(options.runtime), "-I", IMPLEMENTER_HEADERS]
            for compiler in CXX_COMPILERS:
                for name in implementations:
                    jobs.append((source, mode, [compiler] + target + CXX_FLAGS + include + [name], directory))
            for compiler in C_COMPILERS:
                jobs.append((source, mode, [compiler] + target + C_FLAGS + include + ["client.c"], directory))

    if not jobs and not failures:
        failures.append("no input gave headers to compile")
    if options.drop_line and dropped == 0:
        failures.append("no line of the implementation headers holds %r" % options.drop_line)

    with concurrent.futures.ThreadPoolExecutor(max_workers=min(8, os.cpu_count() or 1)) as pool:
        results = list(pool.map(lambda job: (job, run(job[2], cwd=job[3])), jobs))
    for (source, mode, command, directory), (status, output) in results:
        if status != 0:
            failures.append("%s, mode %s: %s failed in %s:\n%s" % (
                source, mode, " ".join(command), directory, output))

    if not options.keep:
        shutil.rmtree(scratch, ignore_errors=True)
    for failure in failures:
        print(failure, file=sys.stderr)
    if failures:
        print("check_headers: %d of %d compilations failed" % (len(failures), len(jobs)), file=sys.stderr)
        return 1
    left_out = " (%d runs of vekc rejected the input)" % rejected if options.tree else ""
    print("check_headers: %d compilations of %d inputs passed%s" % (len(jobs), len(sources), left_out))
    return 0


if __name__ == "__main__":
    sys.exit(main())
