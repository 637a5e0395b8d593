#!/usr/bin/env python3
"""Tokenizes a file with a TextMate grammar, as an editor would, and prints
each scoped token as "line:column scope text" (the innermost scope).

    textmate.py GRAMMAR.json FILE

Enough of the format for the grammar vekc ships: match and begin/end rules,
captures, nested patterns and includes of the repository. Every regular
expression must compile (Python's syntax is the common part of the engines
editors use)."""
import json
import re
import sys

grammar = json.load(open(sys.argv[1]))
repository = grammar.get("repository", {})


def compiled(rule):
    for key in ("match", "begin", "end"):
        if key in rule and not isinstance(rule[key], re.Pattern):
            rule[key] = re.compile(rule[key])
    return rule


def expanded(patterns):
    """The rules of a pattern list, includes replaced by what they name."""
    rules = []
    for rule in patterns:
        if "include" in rule:
            name = rule["include"]
            target = grammar if name == "$self" else repository[name[1:]]
            rules.extend(expanded(target.get("patterns", [])) if "match" not in target and "begin" not in target
                         else [target])
        else:
            rules.append(compiled(rule))
    return rules


def emit(number, match, rule, captures_key, fallback_scope):
    captures = rule.get(captures_key) or rule.get("captures") or {}
    scoped = False
    for group, capture in sorted(captures.items(), key=lambda item: int(item[0])):
        if match.group(int(group)) is not None and "name" in capture:
            print(f"{number}:{match.start(int(group)) + 1} {capture['name']} {match.group(int(group))}")
            scoped = True
    if not scoped and fallback_scope:
        print(f"{number}:{match.start() + 1} {fallback_scope} {match.group()}")


stack = []  # the begin/end rules open, innermost last

def compile_all(rule):
    """Every expression of the grammar compiles, used or not."""
    compiled(rule)
    for inner in rule.get("patterns", []):
        compile_all(inner)


compile_all(grammar)
for rule in repository.values():
    compile_all(rule)
for number, line in enumerate(open(sys.argv[2], encoding="utf-8").read().split("\n"), 1):
    position = 0
    while position <= len(line):
        rules = expanded(stack[-1].get("patterns", [])) if stack else expanded(grammar["patterns"])
        best = None
        if stack:
            end = stack[-1]["end"].search(line, position)
            if end:
                best = (end.start(), 0, end, None)
        for order, rule in enumerate(rules, 1):
            found = (rule.get("match") or rule.get("begin")).search(line, position)
            if found and (best is None or found.start() < best[0]):
                best = (found.start(), order, found, rule)
        if best is None:
            break
        _, _, found, rule = best
        if rule is None:
            emit(number, found, stack[-1], "endCaptures", None)
            stack.pop()
        elif "match" in rule:
            emit(number, found, rule, "captures", rule.get("name"))
        else:
            emit(number, found, rule, "beginCaptures", rule.get("name"))
            stack.append(rule)
        position = found.end() if found.end() > position else position + 1
