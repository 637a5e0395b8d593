"""Bazel rules for vekc: headers generated from IDL files.

    load("@vekc//:share/vekc/bazel/vekc.bzl", "vekc_library")

    vekc_library(
        name = "shape",
        srcs = ["shape.idl", "idl/common.idl"],
        includes = ["idl"],
    )

makes shape.xih, shape.xh, common.xih and common.xh and a cc_library that
carries them with the run-time headers. Every input of the action is
declared (the IDL files and the files they include, the command, its
services and emitter libraries, the base definitions), so the action runs
in a sandbox, from a remote cache and on remote executors alike.

The repository @vekc is an installed vekc, declared in the WORKSPACE with
the BUILD file installed beside this one:

    new_local_repository(
        name = "vekc",
        path = "/opt/vekc",
        build_file = "/opt/vekc/share/vekc/bazel/BUILD.vekc",
    )
"""

def _stem(file):
    """vekc names its outputs after the file name without its last extension."""
    name = file.basename
    dot = name.rfind(".")
    return name if dot <= 0 else name[:dot]

def _vekc_headers_impl(ctx):
    emitters = ctx.attr.emitters
    tool = ctx.executable.vekc

    # The emitter libraries are found in the declared directory, not next to
    # wherever the command happens to be.
    emitter_dirs = {f.dirname: True for f in ctx.files.emitter_libraries}
    base_dirs = {f.dirname: True for f in ctx.files.base_definitions}
    if len(emitter_dirs) != 1 or len(base_dirs) != 1:
        fail("vekc_headers: emitter_libraries and base_definitions must each come from one directory")

    arguments_common = ctx.actions.args()
    arguments_common.add("-s", ",".join(emitters))
    for directory in ctx.attr.include_dirs:
        arguments_common.add("-I", (ctx.label.package + "/" + directory) if ctx.label.package else directory)
    for modifier in ctx.attr.modifiers:
        arguments_common.add("-m", modifier)
    for define in ctx.attr.defines:
        arguments_common.add("-D", define)
    arguments_common.add_all(ctx.attr.options)
    for src in ctx.files.srcs:
        arguments_common.add("--generated-idl=" + src.path)

    inputs = depset(
        ctx.files.srcs + ctx.files.idl_deps + ctx.files.base_definitions,
        transitive = [depset(ctx.files.emitter_libraries)],
    )
    outputs = []
    for src in ctx.files.srcs:
        stem = _stem(src)
        files = [ctx.actions.declare_file(stem + "." + kind) for kind in emitters]
        arguments = ctx.actions.args()
        arguments.add("-o", files[0].dirname)
        arguments.add(src)
        ctx.actions.run(
            executable = tool,
            arguments = [arguments_common, arguments],
            inputs = inputs,
            outputs = files,
            env = {"VEKC_EMITTER_DIR": emitter_dirs.keys()[0]},
            mnemonic = "Vekc",
            progress_message = "vekc: generating %s headers from %s" % (stem, src.short_path),
        )
        outputs += files
    return [DefaultInfo(files = depset(outputs))]

vekc_headers = rule(
    implementation = _vekc_headers_impl,
    doc = "The headers vekc writes for each IDL file of srcs, one action per file.",
    attrs = {
        "srcs": attr.label_list(allow_files = [".idl", ".oidl"], mandatory = True,
                                doc = "The IDL files compiled; their classes' parents must be among them."),
        "idl_deps": attr.label_list(allow_files = [".idl", ".oidl"],
                                    doc = "Further IDL files that srcs include."),
        "include_dirs": attr.string_list(doc = "Include directories, relative to the package."),
        "emitters": attr.string_list(default = ["xih", "xh"]),
        "modifiers": attr.string_list(),
        "defines": attr.string_list(),
        "options": attr.string_list(doc = "Options handed to vekc as they are."),
        "vekc": attr.label(default = "@vekc//:vekc", executable = True, cfg = "exec", allow_single_file = True),
        "emitter_libraries": attr.label(default = "@vekc//:emitter_libraries", allow_files = True),
        "base_definitions": attr.label(default = "@vekc//:base_definitions", allow_files = True),
    },
)

def vekc_library(name, srcs, includes = [], idl_deps = [], emitters = ["xih", "xh"], modifiers = [],
                 defines = [], options = [], deps = [], visibility = None, **kwargs):
    """The headers of srcs (vekc_headers) as a cc_library, with the run-time headers."""
    vekc_headers(
        name = name + "_headers",
        srcs = srcs,
        idl_deps = idl_deps,
        include_dirs = includes,
        emitters = emitters,
        modifiers = modifiers,
        defines = defines,
        options = options,
        visibility = ["//visibility:private"],
    )
    native.cc_library(
        name = name,
        hdrs = [":" + name + "_headers"],
        includes = ["."],
        deps = deps + ["@vekc//:runtime"],
        visibility = visibility,
        **kwargs
    )
