"""Runs a command with its standard error on a terminal and copies what it
writes there to standard output."""
import os
import pty
import subprocess
import sys

controller, terminal = pty.openpty()
process = subprocess.Popen(sys.argv[1:], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=terminal)
os.close(terminal)
output = b""
while True:
    try:
        block = os.read(controller, 4096)
    except OSError:  # the terminal closes when the command ends
        break
    if not block:
        break
    output += block
process.wait()
sys.stdout.write(output.decode("utf-8", "replace").replace("\r\n", "\n"))
