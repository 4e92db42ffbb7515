#!/usr/bin/python3
"""The Kubernetes recipe checked offline: an indexed batch/v1 Job whose shard
count agrees everywhere (completions, parallelism, --shard auto/N and
QUILLMERE_SHARD_COUNT), whose converter arguments the converter takes, whose
every volume mount names a volume, and whose Containerfile installs the
package and runs without a screen.
  check_kubernetes_manifest.py SOURCE-DIR CONVERTER"""
import subprocess
import sys

import yaml

source, converter = sys.argv[1], sys.argv[2]
faults = []


def check(condition, text):
    if not condition:
        faults.append(text)


with open(f"{source}/deploy/kubernetes/job.yaml") as f:
    job = yaml.safe_load(f)

check(job.get("apiVersion") == "batch/v1", "apiVersion is not batch/v1")
check(job.get("kind") == "Job", "kind is not Job")
spec = job.get("spec", {})
check(spec.get("completionMode") == "Indexed", "the job is not indexed")
shards = spec.get("completions")
check(isinstance(shards, int) and shards > 0, "completions is not a count")
check(spec.get("parallelism") == shards, "parallelism differs from completions")
pod = spec.get("template", {}).get("spec", {})
check(pod.get("restartPolicy") in ("Never", "OnFailure"), "a Job's pods need restartPolicy Never or OnFailure")
containers = pod.get("containers", [])
check(len(containers) == 1, "one container expected")
container = containers[0] if containers else {}
args = container.get("args", [])
check("--shard" in args and args[args.index("--shard") + 1] == f"auto/{shards}",
      f"--shard is not auto/{shards}")
env = {e["name"]: e.get("value") for e in container.get("env", [])}
check(env.get("QUILLMERE_SHARD_COUNT") == str(shards), "QUILLMERE_SHARD_COUNT differs from completions")
volumes = {v["name"] for v in pod.get("volumes", [])}
for mount in container.get("volumeMounts", []):
    check(mount["name"] in volumes, f"mount {mount['name']} names no volume")
mounted = {m["mountPath"] for m in container.get("volumeMounts", [])}
for path_option in ("-r", "-o"):
    if path_option in args:
        check(args[args.index(path_option) + 1] in mounted, f"{path_option} is not on a mounted volume")
# Kubernetes expands $(JOB_COMPLETION_INDEX) in arguments; the converter must
# take the arguments as they will be (a dry run of its own: --list).
expanded = [a.replace("$(JOB_COMPLETION_INDEX)", "0") for a in args if a != "--skip-existing"]
run = subprocess.run([converter, "--list"] + [a for a in expanded if not a.startswith("/results/reports")
                                             and a != "--report"],
                     env={"JOB_COMPLETION_INDEX": "0", "QT_QPA_PLATFORM": "offscreen", "PATH": "/usr/bin:/bin"},
                     capture_output=True, text=True)
check(run.returncode == 0 or "no such folder" in run.stderr,
      f"the converter refuses the job's arguments: {run.stderr.strip()}")

with open(f"{source}/deploy/kubernetes/Containerfile") as f:
    containerfile = f.read()
check("bookworm" in containerfile, "the image is not built on Debian 12")
check("quillmere_*_amd64.deb" in containerfile, "the image does not install the project's package")
check("QT_QPA_PLATFORM=offscreen" in containerfile, "the image would look for a screen")

for fault in faults:
    print("FAIL:", fault)
sys.exit(1 if faults else 0)
