"""Writes the package manifests of a release into its dist folder:

    manifests.py DIST VERSION EPOCH

- winget, the multi-file form the community repository takes (schema
  1.28.0): Tarnbrook.Quorvane.yaml (version),
  Tarnbrook.Quorvane.installer.yaml and
  Tarnbrook.Quorvane.locale.en-US.yaml (defaultLocale), for the installer;
- Scoop: quorvane.json, for the portable zip.

The download addresses are those of the GitHub release of the version;
the hashes are of the files in DIST, so the manifests belong to exactly
these files. Written as plain text in a fixed order: the same release
gives the same bytes.
"""
import hashlib
import json
import os
import sys
import time

REPO = "Tarnbrook/Quorvane"
IDENTIFIER = "Tarnbrook.Quorvane"
MANIFEST_VERSION = "1.28.0"
SCHEMA = "https://aka.ms/winget-manifest.{kind}.1.28.0.schema.json"
# The installer's uninstall entry is HKCU\...\Uninstall\Quorvane.
PRODUCT_CODE = "Quorvane"
SHORT = "Centres the foreground window on its monitor with Ctrl+Win+C or Ctrl+Win+middle click."
DESCRIPTION = ("A small tray utility for 64-bit Windows. Left Ctrl + left Win + C (or left Ctrl "
               "+ left Win + middle mouse button) centres the foreground window on its monitor, "
               "Left Ctrl + left Win + V sets its exact position and size, Left Ctrl + left Win + Z "
               "puts it back. It records no keystrokes, stores no settings and asks GitHub once a "
               "day for a newer release (optional).")


def sha256(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 16), b""):
            h.update(block)
    return h.hexdigest()


def yaml_text(kind, fields):
    """A YAML document of scalar fields (strings JSON-quoted, which YAML reads)."""
    lines = [f"# yaml-language-server: $schema={SCHEMA.format(kind=kind)}", ""]

    def emit(key, value, indent=""):
        if isinstance(value, list):
            lines.append(f"{indent}{key}:")
            for item in value:
                if isinstance(item, dict):
                    first = True
                    for k, v in item.items():
                        emit(k, v, indent + ("- " if first else "  "))
                        first = False
                else:
                    lines.append(f"{indent}- {json.dumps(item)}")
        else:
            lines.append(f"{indent}{key}: {json.dumps(value)}")

    for key, value in fields:
        emit(key, value)
    return "\n".join(lines) + "\n"


def write(path, text):
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)


def main(dist, version, epoch):
    base = f"Quorvane-{version}-x64"
    setup, portable = f"{base}-setup.exe", f"{base}.zip"
    download = f"https://github.com/{REPO}/releases/download/v{version}"
    release_date = time.strftime("%Y-%m-%d", time.gmtime(int(epoch)))
    common = [("PackageIdentifier", IDENTIFIER), ("PackageVersion", version)]

    write(os.path.join(dist, f"{IDENTIFIER}.yaml"), yaml_text("version", common + [
        ("DefaultLocale", "en-US"),
        ("ManifestType", "version"),
        ("ManifestVersion", MANIFEST_VERSION),
    ]))
    write(os.path.join(dist, f"{IDENTIFIER}.installer.yaml"), yaml_text("installer", common + [
        ("InstallerType", "nullsoft"),
        ("Scope", "user"),
        ("InstallModes", ["interactive", "silent", "silentWithProgress"]),
        ("UpgradeBehavior", "install"),
        ("ProductCode", PRODUCT_CODE),
        ("ReleaseDate", release_date),
        ("Installers", [{
            "Architecture": "x64",
            "InstallerUrl": f"{download}/{setup}",
            "InstallerSha256": sha256(os.path.join(dist, setup)).upper(),
        }]),
        ("ManifestType", "installer"),
        ("ManifestVersion", MANIFEST_VERSION),
    ]))
    write(os.path.join(dist, f"{IDENTIFIER}.locale.en-US.yaml"), yaml_text("defaultLocale", common + [
        ("PackageLocale", "en-US"),
        ("Publisher", "Tarnbrook"),
        ("PublisherUrl", "https://github.com/Tarnbrook"),
        ("PackageName", "Quorvane"),
        ("PackageUrl", f"https://github.com/{REPO}"),
        ("License", "MIT"),
        ("LicenseUrl", f"https://github.com/{REPO}/blob/v{version}/LICENSE"),
        ("ShortDescription", SHORT),
        ("Description", DESCRIPTION),
        ("ReleaseNotesUrl", f"https://github.com/{REPO}/releases/tag/v{version}"),
        ("Tags", ["window", "centre", "hotkey", "tray"]),
        ("ManifestType", "defaultLocale"),
        ("ManifestVersion", MANIFEST_VERSION),
    ]))

    scoop = {
        "version": version,
        "description": SHORT,
        "homepage": f"https://github.com/{REPO}",
        "license": "MIT",
        "architecture": {"64bit": {
            "url": f"{download}/{portable}",
            "hash": sha256(os.path.join(dist, portable)),
        }},
        "shortcuts": [["Quorvane.exe", "Quorvane"]],
        "checkver": {"github": f"https://github.com/{REPO}"},
        "autoupdate": {"architecture": {"64bit": {
            "url": f"https://github.com/{REPO}/releases/download/v$version/Quorvane-$version-x64.zip",
            "hash": {"url": "$baseurl/SHA256SUMS"},
        }}},
    }
    write(os.path.join(dist, "quorvane.json"), json.dumps(scoop, indent=4) + "\n")


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit("usage: manifests.py DIST VERSION EPOCH")
    main(*sys.argv[1:])
