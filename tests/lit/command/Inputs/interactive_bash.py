#!/usr/bin/env python3
"""Types command lines with TAB into an interactive bash (under a pty, with
bash-completion loaded and vekc's completion sourced) and prints the
arguments each line gave vekc, one line per command line:

  interactive_bash.py VEKC COMPLETION < LINES

Each input line is typed as it is, "<TAB>" standing for the TAB key, and
ended with Enter. vekc is a stand-in that prints its arguments in brackets,
except for --list-emitters, which the real VEKC answers.
"""
import os
import re
import sys
import tempfile

import pexpect

PROMPT = "READY> "


def main(arguments):
    if len(arguments) != 2:
        sys.exit(__doc__)
    vekc, completion = map(os.path.abspath, arguments)
    with tempfile.TemporaryDirectory() as home:
        stand_in = os.path.join(home, "vekc")
        with open(stand_in, "w", encoding="utf-8") as script:
            script.write(f"""#!/bin/sh
for argument; do [ "$argument" = --list-emitters ] && exec {vekc} "$@"; done
printf 'ARGS:'; printf ' [%s]' "$@"; printf '\\n'
""")
        os.chmod(stand_in, 0o755)
        environment = dict(os.environ, HOME=home, PATH=home + ":" + os.environ.get("PATH", "/usr/bin:/bin"),
                           PS1=PROMPT, INPUTRC="/dev/null", TERM="dumb")
        shell = pexpect.spawn("bash", ["--norc", "--noprofile", "-i"], env=environment, cwd=home,
                              encoding="utf-8", timeout=20, dimensions=(24, 500))
        shell.sendline("bind 'set bell-style none'; . /usr/share/bash-completion/bash_completion; "
                       f". '{completion}'; PS1='{PROMPT}'")
        shell.expect_exact(PROMPT)
        shell.expect_exact(PROMPT)
        for line in sys.stdin.read().splitlines():
            shell.send(line.replace("<TAB>", "\t") + "\r")
            shell.expect(r"ARGS:([^\r\n]*)\r\n")
            print(shell.match.group(1).strip())
            shell.expect_exact(PROMPT)
        shell.sendline("exit")
        shell.expect(pexpect.EOF)


if __name__ == "__main__":
    main(sys.argv[1:])
