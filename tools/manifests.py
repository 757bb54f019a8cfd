#!/usr/bin/env python3
"""The manifests that pin the release's files by their SHA-256, as this build's files need them.

write: writes the Windows package managers' manifests for the release's zip below OUT_DIR, in the
repository's layout, and validates them. Scoop: bucket/quorvel.json, so that `scoop bucket add
quorvel <repository>` finds it in the repository itself. winget:
packaging/winget/manifests/q/Quorvel/Quorvel/VERSION/, laid out as in winget-pkgs (version,
installer and default-locale manifests). Both name the zip by its release URL and SHA-256. Each
is checked against its JSON Schema (draft-07, formats included) from SCHEMAS_DIR, the YAML ones
once loaded as YAML. (tools/arch.sh writes the PKGBUILD and .SRCINFO there.)

check: compares each manifest below OUT_DIR with the repository's own, and names each line of the
repository's that differs and what this build needs there. Exit 1 when any does.

apply: copies them into the repository (make manifests), printing those it changed.

Usage: tools/manifests.py write ZIP VERSION RELEASE_URL HOMEPAGE RELEASE_DATE SCHEMAS_DIR OUT_DIR
       tools/manifests.py check|apply OUT_DIR
Run from the repository's root.
"""
import hashlib
import hashlib
import json
import pathlib
import sys

import jsonschema
import yaml

IDENTIFIER = "Quorvel.Quorvel"
MANIFEST_VERSION = "1.10.0"
PUBLISHER = "The Quorvel developers"
SUMMARY = "Shows and changes the game speed of Age of Empires II and The Conquerors"
DESCRIPTION = (
    "Quorvel shows and changes the game speed that Age of Empires II: Age of Kings and its "
    "expansion The Conquerors keep in the registry. Pick a game, move the slider from 1 to 160 "
    "and press Change, or Default for the game's own speed of 15. It never creates registry keys "
    "and touches no other setting. One small program, for 64-bit and 32-bit Windows XP and later."
)


def scoop(version, url, sha256, homepage):
    """The zip holds quorvel-VERSION/quorvel.exe and quorvel-VERSION/x86/quorvel.exe."""
    zip_url = f"{homepage}/releases/download/v$version/quorvel-$version-windows.zip"
    return {
        "version": version,
        "description": SUMMARY,
        "homepage": homepage,
        "license": "MIT",
        "architecture": {
            "64bit": {
                "url": url,
                "hash": sha256,
                "bin": [["quorvel.exe", "quorvel"]],
                "shortcuts": [["quorvel.exe", "Quorvel"]],
            },
            "32bit": {
                "url": url,
                "hash": sha256,
                "bin": [["x86\\quorvel.exe", "quorvel"]],
                "shortcuts": [["x86\\quorvel.exe", "Quorvel"]],
            },
        },
        "extract_dir": f"quorvel-{version}",
        "checkver": {"github": homepage},
        "autoupdate": {
            "architecture": {
                arch: {"url": zip_url, "hash": {"url": "$baseurl/SHA256SUMS"}}
                for arch in ("64bit", "32bit")
            },
            "extract_dir": "quorvel-$version",
        },
    }


def winget(version, url, sha256, homepage, date):
    head = {"PackageIdentifier": IDENTIFIER, "PackageVersion": version}
    tail = {"ManifestVersion": MANIFEST_VERSION}
    installers = [
        {
            "Architecture": arch,
            "NestedInstallerFiles": [
                {"RelativeFilePath": f"quorvel-{version}\\{path}", "PortableCommandAlias": "quorvel"}
            ],
            "InstallerUrl": url,
            "InstallerSha256": sha256.upper(),
        }
        for arch, path in (("x64", "quorvel.exe"), ("x86", "x86\\quorvel.exe"))
    ]
    return {
        "version": head | {"DefaultLocale": "en-US", "ManifestType": "version"} | tail,
        "installer": head
        | {
            "InstallerType": "zip",
            "NestedInstallerType": "portable",
            "ReleaseDate": date,
            "Installers": installers,
            "ManifestType": "installer",
        }
        | tail,
        "defaultLocale": head
        | {
            "PackageLocale": "en-US",
            "Publisher": PUBLISHER,
            "PublisherUrl": homepage,
            "PublisherSupportUrl": f"{homepage}/issues",
            "PackageName": "Quorvel",
            "PackageUrl": homepage,
            "License": "MIT",
            "LicenseUrl": f"{homepage}/blob/main/LICENSE",
            "ShortDescription": SUMMARY,
            "Description": DESCRIPTION,
            "Moniker": "quorvel",
            "Tags": ["age-of-empires", "aoe2", "game-speed", "registry"],
            "ReleaseNotesUrl": f"{homepage}/releases/tag/v{version}",
            "ManifestType": "defaultLocale",
        }
        | tail,
    }


def validate(document, schema_file, shown):
    schema = json.loads(schema_file.read_text())
    validator = jsonschema.Draft7Validator(schema, format_checker=jsonschema.Draft7Validator.FORMAT_CHECKER)
    errors = sorted(validator.iter_errors(document), key=lambda e: list(e.path))
    for error in errors:
        print(f"manifests: {shown}: {'/'.join(map(str, error.path))}: {error.message}", file=sys.stderr)
    if errors:
        sys.exit(1)


def write(zip_path, version, url, homepage, date, schemas, out):
    schemas = pathlib.Path(schemas)
    out = pathlib.Path(out)
    sha256 = hashlib.sha256(pathlib.Path(zip_path).read_bytes()).hexdigest()
    url = f"{url}/{pathlib.Path(zip_path).name}"

    bucket = out / "bucket/quorvel.json"
    bucket.parent.mkdir(parents=True, exist_ok=True)
    bucket.write_text(json.dumps(scoop(version, url, sha256, homepage), indent=4) + "\n")
    validate(json.loads(bucket.read_text()), schemas / "scoop-manifest.schema.json", bucket.relative_to(out))

    folder = out / f"packaging/winget/manifests/q/Quorvel/Quorvel/{version}"
    folder.mkdir(parents=True, exist_ok=True)
    for kind, document in winget(version, url, sha256, homepage, date).items():
        name = IDENTIFIER + {"version": "", "installer": ".installer"}.get(kind, ".locale.en-US")
        path = folder / f"{name}.yaml"
        schema = f"winget-manifest.{kind}.{MANIFEST_VERSION}.schema.json"
        header = f"# yaml-language-server: $schema=https://aka.ms/{schema}\n\n"
        path.write_text(header + yaml.safe_dump(document, sort_keys=False, allow_unicode=True, width=100))
        validate(yaml.safe_load(path.read_text()), schemas / schema, path.relative_to(out))


def manifests(out):
    """Each manifest below OUT_DIR, by its path in the repository."""
    out = pathlib.Path(out)
    return sorted(p.relative_to(out) for p in out.rglob("*") if p.is_file())


def check(out):
    """Names each line of a committed manifest that is not as this build's, and what it needs."""
    faults = 0
    for path in manifests(out):
        needed = (pathlib.Path(out) / path).read_text().splitlines()
        if not path.exists():
            print(f"manifests: {path} is missing: this build has one", file=sys.stderr)
            faults += 1
            continue
        committed = path.read_text().splitlines()
        for number in range(max(len(needed), len(committed))):
            has = committed[number] if number < len(committed) else None
            needs = needed[number] if number < len(needed) else None
            if has == needs:
                continue
            faults += 1
            if has is None:
                print(f"manifests: {path} ends at line {number}  -- this build needs line {number + 1}: {needs.strip()}",
                      file=sys.stderr)
            elif needs is None:
                print(f"manifests: {path} line {number + 1}: {has.strip()}  -- this build's ends before it", file=sys.stderr)
            else:
                print(f"manifests: {path} line {number + 1}: {has.strip()}  -- this build needs: {needs.strip()}",
                      file=sys.stderr)
    if faults:
        print("manifests: they do not name the files this commit builds: `make manifests` writes them, "
              "to commit with the change that made the files differ", file=sys.stderr)
        sys.exit(1)


def apply(out):
    for path in manifests(out):
        content = (pathlib.Path(out) / path).read_bytes()
        if path.exists() and path.read_bytes() == content:
            continue
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(content)
        print(f"manifests: wrote {path}")


def main():
    command, arguments = sys.argv[1], sys.argv[2:]
    if command == "write" and len(arguments) == 7:
        write(*arguments)
    elif command in ("check", "apply") and len(arguments) == 1:
        {"check": check, "apply": apply}[command](arguments[0])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
