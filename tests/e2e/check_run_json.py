"""Validates a project's run.json against docs/run-json.schema.json and computes the
Reynolds number from run.json alone; with EXPECTED_RE, checks it to 1e-9.

    check_run_json.py SCHEMA PROJECT [EXPECTED_RE]
"""
import json
import sys

import jsonschema

schema = json.load(open(sys.argv[1]))
run = json.load(open(sys.argv[2] + "/run.json"))
jsonschema.Draft202012Validator.check_schema(schema)
errors = sorted(jsonschema.Draft202012Validator(schema).iter_errors(run), key=str)
for e in errors:
    print("run.json: %s at %s" % (e.message, "/".join(map(str, e.absolute_path))))
failed = bool(errors)

ref, visc = run["reference"], run["parameters"]["visc"]["used"]
if visc > 0:
    re_number = ref["density"] * ref["speed"] * ref["length"] / visc
    stated = run["derived"]["reynolds_number"]
    if abs(re_number - stated) > 1e-12 * abs(re_number):
        print("Re from the reference values %r, stated %r" % (re_number, stated))
        failed = True
    if len(sys.argv) > 3 and abs(re_number - float(sys.argv[3])) > 1e-9 * float(sys.argv[3]):
        print("Re %r, expected %s" % (re_number, sys.argv[3]))
        failed = True
    print("Re = %.6g" % re_number)
if run["run"]["status"] != "finished" or run["run"]["exit_code"] != 0:
    print("run: %r" % run["run"])
    failed = True
sys.exit(1 if failed else 0)
