#!/usr/bin/env python3
"""The manifests that pin the release's files by their SHA-256, as this build's files need them.

write: writes the Windows package managers' manifests for the release's zip below OUT_DIR, in the
repository's layout, and validates them. Scoop: bucket/quorvel.json, so that `scoop bucket add
quorvel <repository>` finds it in the repository itself. winget:
packaging/winget/manifests/q/Quorvel/Quorvel/VERSION/, laid out as in winget-pkgs (version,
installer and default-locale manifests). Both name the zip by its release URL and SHA-256. Each
is checked, as written and read back (the YAML ones loaded as YAML), by the rules below that
Scoop and winget hold a manifest to: the fields each needs, the fields it may have, and the form
of each value this program writes. With --schemas DIR, each is also validated against the
published JSON Schema in DIR (draft-07, formats included: scoop-manifest.schema.json,
winget-manifest.KIND.VERSION.schema.json). (tools/arch.sh writes the PKGBUILD and .SRCINFO there.)

check: compares each manifest below OUT_DIR with the repository's own, and names each line of the
repository's that differs and what this build needs there. Exit 1 when any does.

apply: copies them into the repository (make manifests), printing those it changed.

Usage: tools/manifests.py write [--schemas DIR] ZIP VERSION RELEASE_URL HOMEPAGE RELEASE_DATE OUT_DIR
       tools/manifests.py check|apply OUT_DIR
Run from the repository's root.
"""
import datetime
import hashlib
import json
import pathlib
import re
import sys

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


# The rules of the manifests' formats that this program's manifests meet, as their published
# schemas state them: for each field, a check of its value.
URL = re.compile(r"^[Hh][Tt][Tt][Pp][Ss]?://\S+$")
SHA256 = re.compile(r"^[0-9A-Fa-f]{64}$")


def text(low, high, pattern=None):
    def check(value):
        return isinstance(value, str) and low <= len(value) <= high and (pattern is None or re.match(pattern, value))

    return check


def one_of(*values):
    return lambda value: value in values


def url(value):
    return isinstance(value, str) and len(value) <= 2048 and URL.match(value)


def date(value):
    try:
        return isinstance(value, str) and datetime.date.fromisoformat(value).isoformat() == value
    except ValueError:
        return False


def scoop_binary(value):
    return isinstance(value, list) and value and all(
        isinstance(pair, list) and len(pair) == 2 and all(isinstance(part, str) and part for part in pair)
        for pair in value)


def scoop_architecture(value):
    return isinstance(value, dict) and set(value) == {"url", "hash", "bin", "shortcuts"} and url(value["url"]) \
        and value["url"].endswith(".zip") and isinstance(value["hash"], str) and re.match(r"^[0-9a-f]{64}$", value["hash"]) \
        and scoop_binary(value["bin"]) and scoop_binary(value["shortcuts"])


def scoop_autoupdate(value):
    architectures = value.get("architecture") if isinstance(value, dict) else None
    return isinstance(architectures, dict) and set(architectures) == {"64bit", "32bit"} and all(
        isinstance(arch, dict) and url(arch.get("url")) and "$version" in arch["url"]
        and isinstance(arch.get("hash"), dict) and url(arch["hash"].get("url", "").replace("$baseurl", "https://x"))
        for arch in architectures.values()) and isinstance(value.get("extract_dir"), str)


def nested_files(value):
    return isinstance(value, list) and value and all(
        isinstance(entry, dict) and set(entry) <= {"RelativeFilePath", "PortableCommandAlias"}
        and text(1, 512)(entry.get("RelativeFilePath")) and text(1, 40)(entry.get("PortableCommandAlias", "x"))
        for entry in value)


INSTALLER = {
    "Architecture": one_of("x86", "x64", "arm", "arm64", "neutral"),
    "NestedInstallerFiles": nested_files,
    "InstallerUrl": url,
    "InstallerSha256": lambda value: isinstance(value, str) and SHA256.match(value),
}


def installers(value):
    return isinstance(value, list) and 1 <= len(value) <= 1024 and all(
        isinstance(entry, dict) and set(entry) == set(INSTALLER) and all(INSTALLER[k](entry[k]) for k in entry)
        for entry in value) and len({entry["Architecture"] for entry in value}) == len(value)


IDENTIFIER_PATTERN = r'^[^.\s\\/:*?"<>|\x01-\x1f]{1,32}(\.[^.\s\\/:*?"<>|\x01-\x1f]{1,32}){1,7}$'
WINGET_HEAD = {
    "PackageIdentifier": text(1, 128, IDENTIFIER_PATTERN),
    "PackageVersion": text(1, 128, r'^[^\\/:*?"<>|\x01-\x1f]+$'),
    "ManifestVersion": text(5, 17, r"^(0|[1-9]\d{0,4})\.(0|[1-9]\d{0,4})\.(0|[1-9]\d{0,4})$"),
}
# Per manifest: (the fields it needs, the fields it may also have), each with its check.
RULES = {
    "scoop": ({
        "version": text(1, 128, r"^[\w.\-+]+$"),
        "homepage": url,
        "license": text(1, 128),
    }, {
        "description": text(1, 1000),
        "architecture": lambda value: isinstance(value, dict) and set(value) == {"64bit", "32bit"}
        and all(scoop_architecture(arch) for arch in value.values()),
        "extract_dir": text(1, 256),
        "checkver": lambda value: isinstance(value, dict) and url(value.get("github")),
        "autoupdate": scoop_autoupdate,
    }),
    "version": (WINGET_HEAD | {
        "DefaultLocale": text(2, 20, r"^[a-zA-Z]{2,3}(-[a-zA-Z]{1,8})*$"),
        "ManifestType": one_of("version"),
    }, {}),
    "installer": (WINGET_HEAD | {
        "Installers": installers,
        "ManifestType": one_of("installer"),
    }, {
        "InstallerType": one_of("zip"),
        "NestedInstallerType": one_of("portable"),
        "ReleaseDate": date,
    }),
    "defaultLocale": (WINGET_HEAD | {
        "PackageLocale": text(2, 20, r"^[a-zA-Z]{2,3}(-[a-zA-Z]{1,8})*$"),
        "Publisher": text(2, 256),
        "PackageName": text(2, 256),
        "License": text(3, 512),
        "ShortDescription": text(3, 256),
        "ManifestType": one_of("defaultLocale"),
    }, {
        "PublisherUrl": url,
        "PublisherSupportUrl": url,
        "PackageUrl": url,
        "LicenseUrl": url,
        "ReleaseNotesUrl": url,
        "Description": text(3, 10000),
        "Moniker": text(1, 40),
        "Tags": lambda value: isinstance(value, list) and len(value) <= 16 and len(set(value)) == len(value)
        and all(text(1, 40)(tag) for tag in value),
    }),
}


def faults(document, kind):
    """What in a manifest breaks its format's rules, each said in a line."""
    needed, optional = RULES[kind]
    if not isinstance(document, dict):
        return ["not an object"]
    said = [f"{key}: missing" for key in needed if key not in document]
    said += [f"{key}: not a field of this manifest" for key in document if key not in needed | optional]
    said += [f"{key}: {json.dumps(value)[:200]} is not of its form" for key, value in document.items()
             if key in needed | optional and not (needed | optional)[key](value)]
    return said


def validate(document, kind, schema_file, shown):
    """Checks a manifest by its format's rules, and by its published schema when one is given."""
    errors = [f"manifests: {shown}: {fault}" for fault in faults(document, kind)]
    if schema_file is not None:
        import jsonschema

        schema = json.loads(schema_file.read_text())
        validator = jsonschema.Draft7Validator(schema, format_checker=jsonschema.Draft7Validator.FORMAT_CHECKER)
        errors += [f"manifests: {shown}: {'/'.join(map(str, error.path))}: {error.message} (by {schema_file.name})"
                   for error in sorted(validator.iter_errors(document), key=lambda e: list(e.path))]
    for error in errors:
        print(error, file=sys.stderr)
    if errors:
        sys.exit(1)


def write(zip_path, version, url, homepage, date, out, schemas=None):
    """Writes the manifests; schemas: the folder of their published schemas, or None."""
    schema = (lambda name: pathlib.Path(schemas) / name) if schemas else (lambda name: None)
    out = pathlib.Path(out)
    sha256 = hashlib.sha256(pathlib.Path(zip_path).read_bytes()).hexdigest()
    url = f"{url}/{pathlib.Path(zip_path).name}"

    bucket = out / "bucket/quorvel.json"
    bucket.parent.mkdir(parents=True, exist_ok=True)
    bucket.write_text(json.dumps(scoop(version, url, sha256, homepage), indent=4) + "\n")
    validate(json.loads(bucket.read_text()), "scoop", schema("scoop-manifest.schema.json"), bucket.relative_to(out))

    folder = out / f"packaging/winget/manifests/q/Quorvel/Quorvel/{version}"
    folder.mkdir(parents=True, exist_ok=True)
    for kind, document in winget(version, url, sha256, homepage, date).items():
        name = IDENTIFIER + {"version": "", "installer": ".installer"}.get(kind, ".locale.en-US")
        path = folder / f"{name}.yaml"
        published = f"winget-manifest.{kind}.{MANIFEST_VERSION}.schema.json"
        header = f"# yaml-language-server: $schema=https://aka.ms/{published}\n\n"
        path.write_text(header + yaml.safe_dump(document, sort_keys=False, allow_unicode=True, width=100))
        validate(yaml.safe_load(path.read_text()), kind, schema(published), path.relative_to(out))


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
    schemas = None
    if command == "write" and arguments[:1] == ["--schemas"] and len(arguments) > 1:
        schemas, arguments = arguments[1], arguments[2:]
        if not (pathlib.Path(schemas) / "scoop-manifest.schema.json").is_file():
            sys.exit(f"manifests: no manifest schemas in {schemas} (scoop-manifest.schema.json and winget's)")
    if command == "write" and len(arguments) == 6:
        write(*arguments, schemas=schemas)
    elif command in ("check", "apply") and len(arguments) == 1:
        {"check": check, "apply": apply}[command](arguments[0])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
