# The lit suite: IDL inputs run through vekc and checked with FileCheck.
import os
import lit.formats

config.name = "vekc"
config.test_format = lit.formats.ShTest(execute_external=False)
config.suffixes = [".idl", ".test"]
config.excludes = ["Inputs"]
config.test_source_root = os.path.dirname(__file__)
config.test_exec_root = os.path.join(os.path.dirname(config.vekc_bin_dir), "tests", "lit")

config.environment["LC_ALL"] = "C"
for variable in ("VEKC_EMITTER_DIR", "VEKC_INCLUDE"):
    config.environment.pop(variable, None)

config.substitutions.append(("%vekc", os.path.join(config.vekc_bin_dir, "vekc")))
config.substitutions.append(("%bindir", config.vekc_bin_dir))
config.substitutions.append(("%emitterdir", config.vekc_emitter_dir))
config.substitutions.append(("%basedir", config.vekc_base_dir))
config.substitutions.append(("%srcroot", config.vekc_source_dir))
config.substitutions.append(("%python", config.python))
config.substitutions.append(("%cxx", config.cxx))
config.substitutions.append(("%cc", config.cc))
# The target of the build, for tests that compile generated headers.
config.substitutions.append(("%target_flags", "--m32" if "-m32" in config.cc.split() else ""))
# FileCheck and not come from LLVM's tools directory.
tools = os.path.dirname(config.filecheck)
config.environment["PATH"] = os.pathsep.join([tools, os.environ.get("PATH", "/usr/bin:/bin")])

# One test loads a copy of the services library as a would-be emitter; under
# AddressSanitizer its duplicate globals are no fault of the code under test.
# Leaks are checked, with no suppressions.
config.environment["ASAN_OPTIONS"] = "detect_odr_violation=0:detect_leaks=1"
