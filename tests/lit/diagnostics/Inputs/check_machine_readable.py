"""Checks the JSON lines or the SARIF log that vekc wrote for main.idl of
machine-readable.test: a duplicate in the included defs.idl whose note points
at the first definition in main.idl. "sarif-schema" only checks that a log
is valid against the SARIF 2.1.0 schema (sarif-schema-2.1.0.json beside this
script, as the SARIF standard publishes it)."""
import json
import os
import re
import sys

form, path, catalogue_path = sys.argv[1:4]
text = open(path, encoding="utf-8").read()
catalogue = [(int(number), name, message) for name, number, message in
             re.findall(r'^DIAG\((\w+), (\d+), "((?:[^"\\]|\\.)*)"\)', open(catalogue_path).read(), re.M)]


def expect(actual, wanted, what):
    if actual == wanted:
        return
    if isinstance(actual, list) and isinstance(wanted, list):
        for index, (got, want) in enumerate(zip(actual, wanted)):
            if got != want:
                sys.exit(f"{what}[{index}]: {got!r}, expected {want!r}")
        sys.exit(f"{what}: {len(actual)} items, expected {len(wanted)}")
    sys.exit(f"{what}: {actual!r}, expected {wanted!r}")


def check_schema(log):
    import jsonschema
    schema_path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "sarif-schema-2.1.0.json")
    schema = json.load(open(schema_path, encoding="utf-8"))
    errors = sorted(jsonschema.Draft4Validator(schema).iter_errors(log), key=lambda error: list(error.path))
    if errors:
        sys.exit("the log is not valid SARIF:\n" + "\n".join(f"{list(e.path)}: {e.message}" for e in errors[:10]))


if form == "json":
    lines = text.splitlines()
    expect(len(lines), 1, "number of lines")
    report = json.loads(lines[0])
    expect(report, {
        "severity": "error",
        "number": 151,
        "name": "already_defined",
        "message": '"Shape" is already defined (first at main.idl:1:11)',
        "file": "defs.idl",
        "line": 2,
        "column": 8,
        "range": {"start": {"line": 2, "column": 8}, "end": {"line": 2, "column": 13}},
        "notes": [{"file": "main.idl", "line": 1, "column": 11, "number": 290, "name": "note_first_defined",
                   "message": '"Shape" is first defined here'}],
        "include_stack": [{"file": "main.idl", "line": 3, "column": 10}],
    }, "report")
else:
    log = json.loads(text)
    check_schema(log)
    if form == "sarif-schema":
        sys.exit(0)
    expect(log["version"], "2.1.0", "version")
    expect(log["$schema"], "https://json.schemastore.org/sarif-2.1.0.json", "$schema")
    expect(len(log["runs"]), 1, "number of runs")
    run = log["runs"][0]
    driver = run["tool"]["driver"]
    expect(driver["name"], "vekc", "tool name")
    rules = driver["rules"]
    expect([(int(rule["id"]), rule["name"], rule["shortDescription"]["text"]) for rule in rules],
           [(number, name, message.replace('\\"', '"').replace("\\\\", "\\")) for number, name, message in catalogue],
           "rules")
    expect(len(run["results"]), 1, "number of results")
    result = run["results"][0]
    expect(result["ruleId"], "151", "ruleId")
    expect(rules[result["ruleIndex"]]["id"], "151", "the rule at ruleIndex")
    expect(result["level"], "error", "level")
    expect(result["message"], {"text": '"Shape" is already defined (first at main.idl:1:11)'}, "message")
    expect(result["locations"], [{"physicalLocation": {
        "artifactLocation": {"uri": "defs.idl"},
        "region": {"startLine": 2, "startColumn": 8, "endColumn": 13}}}], "locations")
    expect(result["relatedLocations"], [{"id": 0, "message": {"text": '"Shape" is first defined here'},
                                         "physicalLocation": {
                                             "artifactLocation": {"uri": "main.idl"},
                                             "region": {"startLine": 1, "startColumn": 11, "endColumn": 16}}}],
           "relatedLocations")
    expect(result["properties"], {"includeStack": [{"file": "main.idl", "line": 3, "column": 10}]}, "properties")
