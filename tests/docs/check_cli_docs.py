#!/usr/bin/env python3
"""Every option tabulon-render --help lists is offered by the bash completion and described in
the man page, so neither falls behind the program."""
import re
import subprocess
import sys

program, completion, man_page = sys.argv[1:4]
help_text = subprocess.run([program, "--help"], capture_output=True, text=True, check=True).stdout
options = set(re.findall(r"(?<![\w-])(--[a-z][a-z-]*|-[a-z])\b", help_text))
completion_text = open(completion, encoding="utf-8").read()
man_text = open(man_page, encoding="utf-8").read().replace("\\-", "-").replace("\\fB", "").replace("\\fR", "")
failures = [f"{option} is not completed" for option in sorted(options)
            if not re.search(r"(?<![\w-])" + re.escape(option) + r"(?![\w-])", completion_text)]
failures += [f"{option} is not in the man page" for option in sorted(options)
             if not re.search(r"(?<![\w-])" + re.escape(option) + r"(?![\w-])", man_text)]
result = subprocess.run(["bash", "-n", completion], capture_output=True, text=True)
if result.returncode != 0:
    failures.append("the completion does not parse: " + result.stderr.strip())
for failure in failures:
    print(failure)
sys.exit(1 if failures else 0)
