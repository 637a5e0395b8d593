"""Faults at the output paths of a run, one row of the table per fault.

Usage: output_faults.py VEKC HELLO_IDL SCRATCH_DIR ALLOCATOR

ALLOCATOR is the library built from signal-in-allocation.c.

Each case lays out a directory of its own, runs vekc there and checks the
exit status, the message, that what was at the paths before is as it was
(or, where the run may write, what it wrote) and that no temporary file is
left. A case that needs what this machine cannot give (a device node, a
small file system) is skipped with a message.
"""
import json
import os
import resource
import shutil
import signal
import stat
import subprocess
import sys
import threading
import time

VEKC, HELLO, SCRATCH, ALLOCATOR = (os.path.abspath(argument) for argument in sys.argv[1:5])
TIMEOUT = 60


class Skip(Exception):
    pass


def run(case_dir, *arguments, stdout=subprocess.PIPE, env=None):
    return subprocess.run([VEKC, *arguments], cwd=case_dir, stdout=stdout, stderr=subprocess.PIPE,
                          timeout=TIMEOUT, env=env)


def temporaries(directory):
    return sorted(os.path.join(root, name) for root, _, names in os.walk(directory)
                  for name in names if ".tmp" in name or name.startswith("vekc-"))


def kind_of(path):
    mode = os.lstat(path).st_mode
    for test, name in ((stat.S_ISLNK, "link"), (stat.S_ISDIR, "directory"), (stat.S_ISFIFO, "fifo"),
                       (stat.S_ISCHR, "character device"), (stat.S_ISREG, "file")):
        if test(mode):
            return name
    return "other"


def read(path):
    with open(path, "rb") as file:
        return file.read()


def expect(condition, what):
    if not condition:
        raise AssertionError(what)


def expect_run(result, status, message):
    stderr = result.stderr.decode()
    expect(result.returncode == status, f"exit status {result.returncode}, expected {status}; stderr: {stderr}")
    expect(message in stderr, f"message {message!r} not in stderr: {stderr!r}")


def make_device(path, minor):
    try:
        os.mknod(path, 0o666 | stat.S_IFCHR, os.makedev(1, minor))
        with open(path, "wb"):
            pass
    except OSError as error:
        raise Skip(f"cannot make a device node here: {error}")


# ---- Header faults -------------------------------------------------------------

def header_is_directory(d, reference):
    os.mkdir(os.path.join(d, "hello.xih"))
    expect_run(run(d, "hello.idl"), 1, 'the output file "./hello.xih" is a directory; nothing is written [240]')
    expect(kind_of(os.path.join(d, "hello.xih")) == "directory", "the directory was replaced")
    expect(os.listdir(os.path.join(d, "hello.xih")) == [], "something was written into the directory")


def header_is_fifo(d, reference):
    os.mkfifo(os.path.join(d, "hello.xih"))
    expect_run(run(d, "hello.idl"), 1, 'the output file "./hello.xih" is not a regular file; nothing is written [241]')
    expect(kind_of(os.path.join(d, "hello.xih")) == "fifo", "the FIFO was replaced")


def header_links_to_device(d, reference):
    os.symlink("/dev/zero", os.path.join(d, "hello.xih"))
    expect_run(run(d, "hello.idl"), 1,
               'the output file "./hello.xih" is a symbolic link to "/dev/zero", which is not a regular file')
    expect(os.readlink(os.path.join(d, "hello.xih")) == "/dev/zero", "the link was changed")


def header_links_to_regular_file(d, reference):
    os.mkdir(os.path.join(d, "real"))
    with open(os.path.join(d, "real", "hello.xih"), "w") as old:
        old.write("old header\n")
    os.symlink("real/hello.xih", os.path.join(d, "hello.xih"))
    expect_run(run(d, "hello.idl"), 0, "")
    expect(os.readlink(os.path.join(d, "hello.xih")) == "real/hello.xih", "the link was replaced")
    expect(read(os.path.join(d, "real", "hello.xih")) == reference, "the link's target does not hold the header")


# ---- Dependency-file faults ------------------------------------------------------

def depfile_is_fifo(d, reference):
    fifo = os.path.join(d, "deps.d")
    os.mkfifo(fifo)
    received = []
    reader = threading.Thread(target=lambda: received.append(read(fifo)), daemon=True)
    reader.start()
    expect_run(run(d, "hello.idl", "-M", "deps.d"), 0, "")
    reader.join(TIMEOUT)
    expect(kind_of(fifo) == "fifo", "the FIFO was replaced")
    expect(received and received[0].startswith(b"./hello.xih: \\\n"), f"the FIFO received {received!r}")


def depfile_is_null_device(d, reference):
    make_device(os.path.join(d, "null"), 3)
    expect_run(run(d, "hello.idl", "-M", "null"), 0, "")
    expect(kind_of(os.path.join(d, "null")) == "character device", "the device was replaced")


def depfile_is_full_device(d, reference):
    make_device(os.path.join(d, "full"), 7)
    expect_run(run(d, "hello.idl", "-M", "full"), 1,
               "cannot write the dependency file full: No space left on device [185]")
    expect(kind_of(os.path.join(d, "full")) == "character device", "the device was replaced")


def depfile_is_symlink(d, reference):
    with open(os.path.join(d, "real.d"), "w") as old:
        old.write("old rules\n")
    os.symlink("real.d", os.path.join(d, "deps.d"))
    expect_run(run(d, "hello.idl", "-M", "deps.d"), 0, "")
    expect(os.readlink(os.path.join(d, "deps.d")) == "real.d", "the link was replaced")
    expect(read(os.path.join(d, "real.d")).startswith(b"./hello.xih: \\\n"), "the link's target holds no rules")


def depfile_is_input(d, reference):
    source = read(os.path.join(d, "hello.idl"))
    expect_run(run(d, "hello.idl", "-M", "hello.idl"), 1,
               "the dependency file hello.idl is the input file hello.idl; it is not written [196]")
    expect(read(os.path.join(d, "hello.idl")) == source, "the input was changed")


def depfile_is_header(d, reference):
    expect_run(run(d, "hello.idl", "-M", "hello.xih"), 1,
               "the dependency file hello.xih is the output file ./hello.xih; it is not written [197]")
    expect(read(os.path.join(d, "hello.xih")) == reference, "the header was replaced")


def depfile_to_standard_output(d, reference):
    result = run(d, "hello.idl", "-M", "-")
    expect_run(result, 0, "")
    expect(result.stdout.startswith(b"./hello.xih: \\\n"), f"standard output: {result.stdout!r}")
    expect(not os.path.exists(os.path.join(d, "-")), "a file named - was written")


# ---- A full file system and signals ---------------------------------------------------

def full_file_system(d, reference):
    small = os.path.join(d, "small")
    os.mkdir(small)
    shutil.copy(os.path.join(d, "hello.idl"), small)
    script = ('mount -t tmpfs -o size=16k vekc-small small || exit 99\n'
              'cp hello.idl small/ && printf "old header\\n" > small/hello.xih && printf "old rules\\n" > small/deps.d\n'
              'head -c 1048576 /dev/zero > small/fill 2>/dev/null\n'
              '"$0" small/hello.idl -o small -M small/deps.d; echo "status $?" >&2\n'
              'cat small/hello.xih small/deps.d >&2; ls -a small >&2\n')
    try:
        result = subprocess.run(["unshare", "-m", "sh", "-c", script, VEKC], cwd=d, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, timeout=TIMEOUT)
    except OSError as error:
        raise Skip(f"cannot run unshare: {error}")
    if result.returncode != 0:
        raise Skip(f"cannot mount a small file system here: {result.stderr.decode().strip()}")
    stderr = result.stderr.decode()
    expect('cannot write output file "small/hello.xih": No space left on device [234]' in stderr, stderr)
    expect("status 1\n" in stderr, stderr)
    expect("old header\nold rules\n" in stderr, "the old outputs were changed: " + stderr)
    expect(".tmp" not in stderr, "a temporary file was left: " + stderr)


def in_mount_namespace(d, script, size="64k"):
    """Runs the shell script in a mount namespace of its own, with a tmpfs of
    `size` mounted at small/ (a copy of hello.idl in it); returns its stderr."""
    os.mkdir(os.path.join(d, "small"))
    script = (f'mount -t tmpfs -o size={size} vekc-small small || exit 99\n'
              'cp hello.idl small/ || exit 99\n' + script)
    try:
        result = subprocess.run(["unshare", "-m", "sh", "-c", script, VEKC], cwd=d, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, timeout=TIMEOUT)
    except OSError as error:
        raise Skip(f"cannot run unshare: {error}")
    if result.returncode == 99 or (result.returncode != 0 and b"mount" in result.stderr):
        raise Skip(f"cannot mount a small file system here: {result.stderr.decode().strip()}")
    return result.stderr.decode()


def outputs_change_together(d, reference):
    # Room for the first header of the input, not for the second (the old
    # headers have second names, so replacing one frees no room): neither
    # may change.
    script = ('printf "old xih\\n" > small/hello.xih && printf "old xh\\n" > small/hello.xh\n'
              'ln small/hello.xih small/kept-xih && ln small/hello.xh small/kept-xh\n'
              'head -c 12288 /dev/zero > small/room\n'
              'head -c 1048576 /dev/zero > small/fill 2>/dev/null; rm small/room\n'
              '"$0" small/hello.idl -s xih,xh -o small; echo "status $?" >&2\n'
              'cat small/hello.xih small/hello.xh >&2; ls -a small >&2\n')
    stderr = in_mount_namespace(d, script)
    expect("No space left on device [234]" in stderr, stderr)
    expect("small/hello.idl: note: no output of this input was changed [243]" in stderr, stderr)
    expect("status 1\n" in stderr, stderr)
    expect("old xih\nold xh\n" in stderr, "the old headers were changed: " + stderr)
    expect(".tmp" not in stderr, "a temporary file was left: " + stderr)


def unchanged_header_on_read_only_file_system(d, reference):
    # An unchanged header needs no write; a changed one reports the file
    # system and leaves the old header.
    script = ('"$0" small/hello.idl -o small || exit 98\n'
              'cp small/hello.idl small/other.idl && printf "old header\\n" > small/other.xih\n'
              'mount -o remount,ro small || exit 99\n'
              '"$0" small/hello.idl -o small; echo "unchanged status $?" >&2\n'
              '"$0" small/other.idl -o small; echo "changed status $?" >&2\n'
              'cat small/other.xih >&2\n')
    stderr = in_mount_namespace(d, script)
    expect("unchanged status 0\n" in stderr, stderr)
    expect('cannot write output file "small/other.xih": Read-only file system [234]' in stderr, stderr)
    expect("changed status 1\nold header\n" in stderr, stderr)


def as_nobody(*command):
    return subprocess.run(["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", *command],
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=TIMEOUT)


def link_of_another_user_in_shared_directory(d, reference):
    # In a sticky directory that everyone may write to, another user's link
    # is not followed: it would make vekc replace a file of the user running it.
    if os.geteuid() != 0:
        raise Skip("making a second user's link needs root")
    shared = os.path.join(d, "shared")
    os.mkdir(shared)
    os.chmod(shared, 0o1777)
    victim = os.path.join(d, "victim")
    with open(victim, "w") as file:
        file.write("root's file\n")
    for name in ("hello.xih", "deps.d"):
        made = as_nobody("ln", "-s", victim, os.path.join(shared, name))
        if made.returncode != 0:
            raise Skip(f"nobody cannot make a link in {shared}: {made.stderr.decode().strip()}")
    expect_run(run(d, "hello.idl", "-o", "shared"), 1,
               f'the output file "shared/hello.xih" leads through the symbolic link "shared/hello.xih", which belongs to'
               f' another user in the shared directory shared; it is not followed and nothing is written [245]')
    os.unlink(os.path.join(shared, "hello.xih"))
    expect_run(run(d, "hello.idl", "-o", "shared", "-M", "shared/deps.d"), 1,
               "cannot write the dependency file shared/deps.d: Permission denied [185]")
    expect(read(victim) == b"root's file\n", "the other user's link was followed")
    # The user's own link there is followed.
    os.unlink(os.path.join(shared, "deps.d"))
    os.unlink(os.path.join(shared, "hello.xih"))
    os.symlink(victim, os.path.join(shared, "hello.xih"))
    expect_run(run(d, "hello.idl", "-o", "shared"), 0, "")
    expect(read(victim) == reference, "the user's own link was not followed")


def write_large_class(path, methods):
    lines = ["interface Big : VEKObject {"]
    lines += [f"  long m{i}(in long a, in double b, out string c);" for i in range(methods)]
    lines += ["  implementation {", "    releaseorder: " + ", ".join(f"m{i}" for i in range(methods)) + ";",
              "  };", "};"]
    with open(path, "w") as file:
        file.write("\n".join(lines) + "\n")


TERMINATING_SIGNALS = (signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT, signal.SIGPIPE)


def default_signal_actions():
    # A shell's background job and a test runner may have SIGINT ignored,
    # which the run would rightly keep. A SIGQUIT leaves no core file.
    for number in TERMINATING_SIGNALS:
        signal.signal(number, signal.SIG_DFL)
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))


def still_running_once_temporary_exists(process, d):
    deadline = time.monotonic() + TIMEOUT
    while not temporaries(d) and process.poll() is None and time.monotonic() < deadline:
        time.sleep(0.001)
    return process.poll() is None


def signal_once_temporary_exists(process, d, signal_number):
    expect(still_running_once_temporary_exists(process, d), "the run ended before its temporary header was seen")
    process.send_signal(signal_number)
    process.communicate(timeout=TIMEOUT)
    expect(process.returncode == -signal_number, f"exit status {process.returncode}, not death by {signal_number!r}")


def terminated_while_writing(d, reference):
    # The signal must land while the temporary header exists. A run over
    # before this process saw it (a fast build on a busy machine) is tried
    # again with a larger class, which takes longer to write.
    for methods in (20000, 80000, 240000):
        write_large_class(os.path.join(d, "big.idl"), methods)
        with open(os.path.join(d, "big.xih"), "w") as old:
            old.write("old header\n")
        if os.path.exists(os.path.join(d, "deps.d")):
            os.remove(os.path.join(d, "deps.d"))
        process = subprocess.Popen([VEKC, "big.idl", "-M", "deps.d"], cwd=d, stderr=subprocess.PIPE,
                                   preexec_fn=default_signal_actions)
        if still_running_once_temporary_exists(process, d):
            break
        process.communicate(timeout=TIMEOUT)
    signal_once_temporary_exists(process, d, signal.SIGTERM)
    expect(read(os.path.join(d, "big.xih")) == b"old header\n", "the old header was changed")
    expect(not os.path.exists(os.path.join(d, "deps.d")), "a dependency file was written")


def interrupted_writing_standard_output(d, reference):
    # Standard output is a pipe that nobody reads: the run stops in the
    # middle of handing over a header larger than the pipe holds, while its
    # temporary copy exists.
    write_large_class(os.path.join(d, "big.idl"), 2000)
    env = dict(os.environ, TMPDIR=d)
    read_end, write_end = os.pipe()
    process = subprocess.Popen([VEKC, "big.idl", "-o", "-"], cwd=d, stdout=write_end, stderr=subprocess.PIPE,
                               env=env, preexec_fn=default_signal_actions)
    os.close(write_end)
    signal_once_temporary_exists(process, d, signal.SIGINT)
    os.close(read_end)


def uses_sanitizer_runtime():
    listing = subprocess.run(["ldd", VEKC], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout
    return b"libasan" in listing or b"libubsan" in listing


def signal_inside_allocation(d, reference):
    # The allocator raises the signal while one of its calls is in progress,
    # at points spread over the whole run: the front end, the emitter
    # (temporary header open) and the commit. The handler must not allocate,
    # and the process dies of the signal it got, every time.
    if uses_sanitizer_runtime():
        raise Skip("the sanitizers' allocator cannot be put behind another one")
    write_large_class(os.path.join(d, "big.idl"), 300)
    complete = run(d, "big.idl", "-o", "reference").returncode == 0 and read(os.path.join(d, "reference", "big.xih"))
    expect(complete, "the run without a signal failed")
    env = dict(os.environ, LD_PRELOAD=ALLOCATOR, SIGNAL_AT_COUNT="1")
    counted = run(d, "big.idl", "-o", "counted", env=env)
    expect_run(counted, 0, "allocator calls: ")
    calls = int(counted.stderr.decode().rsplit("allocator calls: ", 1)[1].split()[0])
    points = [calls * k // 40 for k in range(1, 40)] + [calls - 2, calls - 20, calls - 200]
    for index, point in enumerate(points):
        number = TERMINATING_SIGNALS[index % len(TERMINATING_SIGNALS)]
        with open(os.path.join(d, "big.xih"), "w") as old:
            old.write("old header\n")
        env = dict(os.environ, LD_PRELOAD=ALLOCATOR, SIGNAL_AT_ALLOCATION=str(point), SIGNAL_AT_SIGNAL=str(int(number)))
        process = subprocess.run([VEKC, "big.idl", "-M", "deps.d"], cwd=d, stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE, env=env, preexec_fn=default_signal_actions, timeout=TIMEOUT)
        what = f"signal {number!r} at allocation {point} of {calls}"
        expect(process.returncode == -number,
               f"{what}: exit status {process.returncode}; stderr: {process.stderr.decode()}")
        expect(read(os.path.join(d, "big.xih")) in (b"old header\n", complete), f"{what}: a partial header")
        left = temporaries(d)
        expect(not left, f"{what}: temporary files left: {left}")


# ---- Inputs, memory and the reports -----------------------------------------------

def inputs_that_are_no_files(d, reference):
    # A device named as the input is not read; an endless standard input
    # stops at the size limit; a closed or directory standard input is an
    # unreadable input; a pipe given as a file is read.
    expect_run(run(d, "/dev/zero"), 1,
               'cannot read "/dev/zero": it is a device; an input is a file, a pipe or standard input [313]')
    with open("/dev/zero", "rb") as zeros:
        result = subprocess.run([VEKC, "-", "-o", "-"], cwd=d, stdin=zeros, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, timeout=TIMEOUT)
    expect_run(result, 1, '"<stdin>" is larger than the input size limit of 268435456 bytes')
    result = subprocess.run([VEKC, "-", "-o", "-", "--max-input-size=64K"], cwd=d, input=read(HELLO) + b" " * 65536,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=TIMEOUT)
    expect_run(result, 1, '"<stdin>" is larger than the input size limit of 65536 bytes')
    for size, status in (("64k", 1), ("1M", 0), ("0", 0), ("12X", 2), ("K", 2), ("99999999999999999999", 2)):
        result = subprocess.run([VEKC, "-", "-o", "-", "--max-input-size", size], cwd=d, input=read(HELLO) + b" " * 65536,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=TIMEOUT)
        expect(result.returncode == status, f"--max-input-size {size}: exit status {result.returncode}, expected {status}")
    closed = subprocess.run(["sh", "-c", '"$0" - -o - <&-', VEKC], cwd=d, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, timeout=TIMEOUT)
    expect_run(closed, 1, 'cannot read "<stdin>": Bad file descriptor [100]')
    directory = os.open(d, os.O_RDONLY | os.O_DIRECTORY)
    try:
        result = subprocess.run([VEKC, "-", "-o", "-"], cwd=d, stdin=directory, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, timeout=TIMEOUT)
    finally:
        os.close(directory)
    expect_run(result, 1, 'cannot read "<stdin>": Is a directory [100]')
    piped = subprocess.run(["bash", "-c", '"$0" <(cat hello.idl) -o -', VEKC], cwd=d, stdout=subprocess.PIPE,
                           stderr=subprocess.PIPE, timeout=TIMEOUT)
    expect_run(piped, 0, "")
    expect(b"#define VEK_Hello_xih" in piped.stdout, "a process substitution was not read")


def out_of_memory_anywhere(d, reference):
    # An allocation that fails anywhere in the run ends it with exit status 1 and a report, never with a signal, and
    # leaves no temporary file and no partial header.
    if uses_sanitizer_runtime():
        raise Skip("the sanitizers' allocator cannot be put behind another one")
    write_large_class(os.path.join(d, "big.idl"), 60)
    complete = run(d, "big.idl", "-o", "reference").returncode == 0 and read(os.path.join(d, "reference", "big.xih"))
    counted = run(d, "big.idl", "-o", "counted", env=dict(os.environ, LD_PRELOAD=ALLOCATOR, SIGNAL_AT_COUNT="1"))
    calls = int(counted.stderr.decode().rsplit("allocator calls: ", 1)[1].split()[0])
    reported = 0
    for mode, format in (("ALLOCATION_FAILS_AT", "text"), ("ALLOCATION_FAILS_AT", "json")):
        for point in range(1, calls, max(1, calls // 60)):
            with open(os.path.join(d, "big.xih"), "w") as old:
                old.write("old header\n")
            env = dict(os.environ, LD_PRELOAD=ALLOCATOR, **{mode: str(point)})
            result = run(d, "big.idl", "--diagnostics-format=" + format, env=env)
            what = f"{mode}={point} of {calls} ({format})"
            expect(result.returncode in (0, 1), f"{what}: exit status {result.returncode}: {result.stderr.decode()[-300:]}")
            header = read(os.path.join(d, "big.xih"))
            expect(header == complete if result.returncode == 0 else header in (b"old header\n", complete),
                   f"{what}: a partial header")
            reported += b"out of memory" in result.stderr
            left = temporaries(d)
            expect(not left, f"{what}: temporary files left: {left}")
    expect(reported > 0, "no run reported that it ran out of memory")


def control_bytes_in_text_reports(d, reference):
    with open(os.path.join(d, "control.idl"), "wb") as source:
        source.write(b"interface A : VEKObject {\n  \x1b[2J void f();\n};\n")
    result = run(d, "control.idl")
    expect(result.returncode == 1 and b"\x1b" not in result.stderr and b"\\x1b[2J" in result.stderr,
           f"the control bytes reached the terminal: {result.stderr!r}")


def emitter_messages_in_machine_readable_reports(d, reference):
    # With -o -, the emitter's messages are reports of their own in JSON and
    # SARIF, and the log stays valid.
    shutil.copy(os.path.join(os.path.dirname(os.path.dirname(HELLO)), "tests", "lit", "initializer_macros",
                             "shadow_checks.idl"), os.path.join(d, "shadow.idl"))
    result = run(d, "shadow.idl", "-o", "-", "--diagnostics-format=json")
    lines = [json.loads(line) for line in result.stderr.decode().splitlines()]
    expect([(line["number"], line["severity"]) for line in lines] == [(316, "note"), (33, "error")] * 3,
           f"JSON reports: {result.stderr.decode()}")
    expect(lines[0]["message"] == "error -- class Mirror cannot shadow the shadow class Original", str(lines[0]))
    result = run(d, "shadow.idl", "-o", "-", "--diagnostics-format=sarif")
    results = json.loads(result.stderr.decode())["runs"][0]["results"]
    expect([item["ruleId"] for item in results] == ["316", "33"] * 3, f"SARIF results: {results}")
    # A usage error before the format option is in that format too.
    result = run(d, "--bogus", "hello.idl", "--diagnostics-format=json")
    expect(result.returncode == 2 and json.loads(result.stderr.decode())["number"] == 180,
           f"usage error: {result.stderr.decode()}")


CASES = [
    header_is_directory,
    header_is_fifo,
    header_links_to_device,
    header_links_to_regular_file,
    depfile_is_fifo,
    depfile_is_null_device,
    depfile_is_full_device,
    depfile_is_symlink,
    depfile_is_input,
    depfile_is_header,
    depfile_to_standard_output,
    full_file_system,
    terminated_while_writing,
    interrupted_writing_standard_output,
    signal_inside_allocation,
    outputs_change_together,
    unchanged_header_on_read_only_file_system,
    link_of_another_user_in_shared_directory,
    inputs_that_are_no_files,
    out_of_memory_anywhere,
    control_bytes_in_text_reports,
    emitter_messages_in_machine_readable_reports,
]


def main():
    shutil.rmtree(SCRATCH, ignore_errors=True)
    reference_dir = os.path.join(SCRATCH, "reference")
    os.makedirs(reference_dir)
    shutil.copy(HELLO, reference_dir)
    expect_run(run(reference_dir, "hello.idl"), 0, "")
    reference = read(os.path.join(reference_dir, "hello.xih"))

    failures = 0
    for case in CASES:
        case_dir = os.path.join(SCRATCH, case.__name__)
        os.makedirs(case_dir)
        shutil.copy(HELLO, case_dir)
        try:
            case(case_dir, reference)
            left = temporaries(case_dir)
            expect(not left, f"temporary files left: {left}")
            print(f"PASS {case.__name__}")
        except Skip as reason:
            print(f"SKIP {case.__name__}: {reason}")
        except (AssertionError, subprocess.TimeoutExpired) as error:
            failures += 1
            print(f"FAIL {case.__name__}: {error}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
