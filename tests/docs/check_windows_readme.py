"""The README.txt of the Windows zip and install names every key and every
setting README.md's "How to play" and settings list do: python3
check_windows_readme.py README.md dist/windows/README.txt.in (exit 1 and the
missing names otherwise)."""

import re
import sys


def section(text, title):
    start = text.index("\n## " + title + "\n")
    end = text.find("\n## ", start + 1)
    return text[start:end if end >= 0 else len(text)]


def main(readme, windows_readme):
    with open(readme) as f:
        text = f.read()
    with open(windows_readme) as f:
        windows = f.read()
    play = section(text, "How to play")
    keys = set(re.findall(r"\*\*([^*]+)\*\*", play))
    settings = set(re.findall(r"^- `(\w+) = ", play, re.M))
    missing = [k for k in sorted(keys) if not re.search(r"(?<![\w+])%s(?![\w+])" % re.escape(k), windows)]
    missing += [s + " = " for s in sorted(settings) if not re.search(r"\b%s = " % s, windows)]
    if not keys or not settings:
        print("no keys or settings found in %s" % readme)
        return 1
    for name in missing:
        print("%s does not name %s" % (windows_readme, name))
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
