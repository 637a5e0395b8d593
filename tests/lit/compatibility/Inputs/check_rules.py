"""Runs every row of rule_table.py through vekc --check-compatibility: as
text, as JSON and with -Werror, and checks the report (rule, severity,
number, the new release's line, the note at the old release's line) and the
exit status. usage: check_rules.py VEKC WORKDIR"""
import concurrent.futures
import json
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(__file__))
from rule_table import BINARY, ROWS, SOURCE  # noqa: E402

vekc, work = sys.argv[1], sys.argv[2]


def run(arguments, directory):
    completed = subprocess.run([vekc] + arguments, cwd=directory, stdin=subprocess.DEVNULL,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
    return completed.returncode, completed.stderr.decode("utf-8", "replace")


def check(index_row):
    index, (rule, old, new, lines) = index_row
    directory = os.path.join(work, f"row{index:02}")
    os.makedirs(directory, exist_ok=True)
    for name, text in (("old.idl", old), ("new.idl", new)):
        with open(os.path.join(directory, name), "w") as file:
            file.write(text)
    compare = ["--check-compatibility=old.idl", "new.idl"]
    label = f"row {index} ({rule or 'compatible'})"
    problems = []

    status, text = run(["--no-source-lines"] + compare, directory)
    wanted = 1 if rule in BINARY else 0
    if status != wanted:
        problems.append(f"exit status {status}, not {wanted}")
    reports = [line for line in text.splitlines() if ": note: " not in line]
    if rule is None:
        if text:
            problems.append("reports a compatible change")
    else:
        severity = "error" if rule in BINARY else "warning"
        new_line, old_line = lines
        place = "new.idl" + (f":{new_line}:" if new_line else ":")
        pattern = re.compile(rf"^{re.escape(place)}(\d+:)? ?{severity}: .* \[{rule}\] \[(4[0-4]\d)\]$")
        if len(reports) != 1 or not pattern.match(reports[0]):
            problems.append(f"the text report is not one {severity} [{rule}] at {place}")
        if not re.search(rf"^old\.idl:{old_line}:(\d+: )?.*note: .* in the old release \[445\]$", text, re.M):
            problems.append(f"no note at old.idl:{old_line}")

        status, output = run(["--diagnostics-format=json"] + compare, directory)
        objects = [json.loads(line) for line in output.splitlines()]
        name = rule.replace("-", "_")
        if (len(objects) != 1 or objects[0]["name"] != name or objects[0]["severity"] != severity
                or objects[0]["line"] != new_line or not objects[0]["message"].endswith(f"[{rule}]")
                or [(n["file"], n["line"], n["number"]) for n in objects[0]["notes"]] != [("old.idl", old_line, 445)]):
            problems.append(f"the JSON report differs: {output}")

    status, _ = run(["-Werror"] + compare, directory)
    wanted = 0 if rule is None else 1
    if status != wanted:
        problems.append(f"with -Werror: exit status {status}, not {wanted}")
    return [f"{label}: {problem}\n{text}" for problem in problems]


rules = {row[0] for row in ROWS if row[0]}
missing = (BINARY | SOURCE) - rules
failures = [f"no row for {rule}" for rule in sorted(missing)]
with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
    for found in pool.map(check, enumerate(ROWS)):
        failures += found
if failures:
    sys.exit("\n".join(failures))
print(f"{len(ROWS)} rows checked")
