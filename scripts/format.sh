#!/usr/bin/env bash
# Formats the C and C++ sources with the two .clang-format files: the deliverables' C style
# (.clang-format at the root) and the simulator's C++ style (platform/.clang-format); clang-format
# picks the nearest one above each file.
#   scripts/format.sh            rewrite the files in place (include spellings too)
#   scripts/format.sh --check    list the files that are not formatted and the includes that break the
#                                include rules (scripts/check-includes.py); exit 1 when there are any
set -euo pipefail
cd "$(dirname "$0")/.."
mode=${1:-}
clang_format=${CLANG_FORMAT:-clang-format}
# The sources git knows and the new ones it does not yet track (not the ignored build folders), so a
# file is checked before its first commit.
mapfile -t files < <(git ls-files --cached --others --exclude-standard '*.c' '*.h' '*.cpp' '*.hpp')
[ ${#files[@]} -gt 0 ] || exit 0
if [ "$mode" = "--check" ]; then
    status=0
    /usr/bin/python3 scripts/check-includes.py || status=1
    # One clang-format for all files; the files with a finding are named once each.
    report=$("$clang_format" --style=file --dry-run -Werror "${files[@]}" 2>&1 >/dev/null) && exit $status
    grep -oE "^[^:]+:[0-9]+:[0-9]+: (error|warning)" <<<"$report" | cut -d: -f1 | sort -u
    exit 1
fi
# Include spellings first (the sort of the include blocks is clang-format's), then the layout.
/usr/bin/python3 scripts/check-includes.py --fix || true
"$clang_format" --style=file -i "${files[@]}"
