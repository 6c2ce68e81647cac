#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
# validate_report.py SCHEMA REPORT...: each REPORT (a JSON file) against the
# JSON schema SCHEMA; prints each problem with where it is, status 1 if any.
import json
import sys

import jsonschema

schema = json.load(open(sys.argv[1], encoding="utf-8"))
validator = jsonschema.Draft202012Validator(schema)
problems = 0
for path in sys.argv[2:]:
    document = json.load(open(path, encoding="utf-8"))
    for error in sorted(validator.iter_errors(document), key=lambda e: list(map(str, e.absolute_path))):
        where = "/".join(map(str, error.absolute_path)) or "(the object)"
        print(f"{path}: {where}: {error.message}")
        problems += 1
sys.exit(1 if problems else 0)
