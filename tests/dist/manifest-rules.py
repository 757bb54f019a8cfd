#!/usr/bin/env python3
"""The Scoop and winget manifests' own rules (tools/manifests.py), which make dist applies with no
schemas at hand: the committed manifests meet them, and each kind of fault a manifest can have is
said, naming the field. Usage: python3 tests/dist/manifest-rules.py (from anywhere)."""
import copy
import json
import pathlib
import sys

import yaml

root = pathlib.Path(__file__).resolve().parents[2]
sys.path.insert(0, str(root / "tools"))
import manifests  # noqa: E402

scoop = json.loads((root / "bucket/quorvel.json").read_text())
winget = {}
for path in (root / "packaging/winget/manifests").rglob("*.yaml"):
    document = yaml.safe_load(path.read_text())
    winget[document["ManifestType"]] = document
failed = 0


def expect(document, kind, said, case):
    global failed
    faults = manifests.faults(document, kind)
    if (said is None and faults) or (said is not None and not any(said in fault for fault in faults)):
        print(f"manifest-rules: {case}: expected {said or 'no fault'}, said {faults}", file=sys.stderr)
        failed += 1


expect(scoop, "scoop", None, "the committed Scoop manifest")
if set(winget) != {"version", "installer", "defaultLocale"}:
    sys.exit(f"manifest-rules: the committed winget manifests are {sorted(winget)}")
for kind, document in winget.items():
    expect(document, kind, None, f"the committed winget {kind} manifest")


def changed(document, change):
    document = copy.deepcopy(document)
    change(document)
    return document


# (manifest, kind, change, the field named)
cases = [
    (scoop, "scoop", lambda d: d.pop("license"), "license: missing"),
    (scoop, "scoop", lambda d: d.update(licence="MIT"), "licence: not a field"),
    (scoop, "scoop", lambda d: d["architecture"]["64bit"].update(hash="ABC"), "architecture"),
    (scoop, "scoop", lambda d: d["architecture"]["32bit"].update(url="ftp://host/q.zip"), "architecture"),
    (scoop, "scoop", lambda d: d.update(version="1.0 beta"), "version"),
    (scoop, "scoop", lambda d: d["autoupdate"]["architecture"]["64bit"].update(url="https://host/q.zip"),
     "autoupdate"),
    (winget["version"], "version", lambda d: d.update(ManifestType="installer"), "ManifestType"),
    (winget["version"], "version", lambda d: d.update(PackageIdentifier="Quorvel"), "PackageIdentifier"),
    (winget["installer"], "installer", lambda d: d["Installers"][0].update(InstallerSha256="0" * 63), "Installers"),
    (winget["installer"], "installer", lambda d: d["Installers"][1].update(Architecture="x64"), "Installers"),
    (winget["installer"], "installer", lambda d: d["Installers"][0]["NestedInstallerFiles"].clear(), "Installers"),
    (winget["installer"], "installer", lambda d: d.update(ReleaseDate="2026-02-30"), "ReleaseDate"),
    (winget["installer"], "installer", lambda d: d.pop("ManifestVersion"), "ManifestVersion: missing"),
    (winget["defaultLocale"], "defaultLocale", lambda d: d.update(ShortDescription="Q"), "ShortDescription"),
    (winget["defaultLocale"], "defaultLocale", lambda d: d.update(Tags=["aoe2", "aoe2"]), "Tags"),
    (winget["defaultLocale"], "defaultLocale", lambda d: d.update(PackageUrl="github.com/quorvel"), "PackageUrl"),
]
for document, kind, change, said in cases:
    expect(changed(document, change), kind, said, f"{kind} with {said}")
if failed:
    sys.exit(1)
print(f"manifest-rules: the committed manifests meet their rules; {len(cases)} faults each said")
