#!/usr/bin/env python3
"""Reads a JUnit XML report of `cityline run --junit` with a real XML parser and checks its form:
one <testsuites> holding one <testsuite>, whose counts agree with its <testcase>s; each case has a
name, a classname and a time; a case that did not pass holds one <failure>, <error> or <skipped>,
and a failure or error names FILE:LINE (or FILE:) of its own file in its message.

Prints one line per case, "NAME VERDICT" (passed, failed, error or skipped), in the report's order,
so that two reports can be compared verdict by verdict. Exit status 1, with the reason, when the
report is malformed."""

import sys
import xml.etree.ElementTree as ET


def fail(why):
    print(f"junit_check: {why}", file=sys.stderr)
    sys.exit(1)


def main():
    if len(sys.argv) != 2:
        fail("usage: junit_check.py REPORT")
    try:
        root = ET.parse(sys.argv[1]).getroot()
    except (ET.ParseError, OSError) as e:
        fail(f"{sys.argv[1]}: not XML: {e}")
    if root.tag != "testsuites":
        fail(f"the root is <{root.tag}>, not <testsuites>")
    suites = root.findall("testsuite")
    if len(suites) != 1:
        fail(f"{len(suites)} <testsuite>, expected 1")
    suite = suites[0]
    cases = suite.findall("testcase")
    counts = {"failed": 0, "error": 0, "skipped": 0}
    lines = []
    for case in cases:
        name = case.get("name")
        if not name or case.get("classname") is None:
            fail("a <testcase> without a name or a classname")
        try:
            float(case.get("time", ""))
        except ValueError:
            fail(f"{name}: no time")
        outcomes = [child for child in case if child.tag in ("failure", "error", "skipped")]
        if len(outcomes) > 1:
            fail(f"{name}: {len(outcomes)} outcomes")
        verdict = "passed"
        if outcomes:
            outcome = outcomes[0]
            verdict = {"failure": "failed", "error": "error", "skipped": "skipped"}[outcome.tag]
            counts[verdict] += 1
            if outcome.tag != "skipped" and not (outcome.get("message") or "").startswith(name + ":"):
                fail(f"{name}: its {outcome.tag} names no FILE:LINE of its own: {outcome.get('message')!r}")
        lines.append(f"{name} {verdict}")
    for element in (root, suite):
        wanted = {"tests": len(cases), "failures": counts["failed"], "errors": counts["error"], "skipped": counts["skipped"]}
        for attribute, count in wanted.items():
            if element.get(attribute) != str(count):
                fail(f"<{element.tag}> {attribute}={element.get(attribute)!r}, but the cases make {count}")
    print("\n".join(lines))


if __name__ == "__main__":
    main()
