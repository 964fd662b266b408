#!/usr/bin/env python3
"""Checks the recipes in docs/scale-out.md: the Kubernetes manifest is well-formed YAML that
agrees with its own command, and every shell block parses."""
import re
import subprocess
import sys

import yaml

text = open(sys.argv[1], encoding="utf-8").read()
blocks = re.findall(r"```(\w+)\n(.*?)```", text, re.S)
failures = []

manifests = [body for kind, body in blocks if kind == "yaml"]
if len(manifests) != 1:
    failures.append(f"expected one YAML manifest, found {len(manifests)}")
for body in manifests:
    job = yaml.safe_load(body)
    job_body = job["spec"]
    if job.get("kind") != "Job" or job_body.get("completionMode") != "Indexed":
        failures.append("the manifest is no Indexed Job")
    command = job_body["template"]["spec"]["containers"][0]["command"]
    shard = command[command.index("--shard") + 1]
    if shard != f"auto/{job_body['completions']}":
        failures.append(f"--shard {shard} does not match completions {job_body['completions']}")
    if job_body["template"]["spec"].get("restartPolicy") not in ("Never", "OnFailure"):
        failures.append("a Job's pods need restartPolicy Never or OnFailure")

shells = [body for kind, body in blocks if kind in ("sh", "bash")]
if not any("#SBATCH --array" in body for body in shells):
    failures.append("no Slurm array script")
for body in shells:
    result = subprocess.run(["bash", "-n"], input=body, text=True, capture_output=True)
    if result.returncode != 0:
        failures.append("a shell block does not parse: " + result.stderr.strip())

for failure in failures:
    print("scale-out.md:", failure)
sys.exit(1 if failures else 0)
