#!/usr/bin/env bash
# Converts the same messages with two builds of quillmere-convert and compares
# the results byte for byte, format by format: a change that should not alter
# any document is checked with it against the build from before the change.
#
#   tools/compare-outputs.sh [-f rtf,docx,...] [-j N] [-s] BEFORE AFTER OUTDIR [INPUT...]
#
# BEFORE and AFTER are the two programs; OUTDIR gets before/ and after/ with a
# folder per format, each mirroring the folders of the inputs. An INPUT is a
# message, an Outlook file or a folder, whose .eml, .msg and .pst files are
# taken from its whole tree. Without inputs: the shared corpus beside the
# repository (when it is there), the samples, the gallery and the test fixtures.
# Results carry the message's own dates, so two runs of one build give the same
# bytes, but for a few with a random part made anew on every run (the MIME
# boundary of an Outlook archive's item embedded in an archival PDF, the names
# given to the pictures of an RTF body in ODT):
# -s converts with BEFORE twice and leaves out, as unstable, what differs
# between its own two runs. Prints a line per format and the files that
# differ; exits 1 when any does.
set -euo pipefail

formats=rtf,pdf,pdfa,odt,docx,html,txt
jobs=2
stable=
while getopts "f:j:s" option; do
    case $option in
    f) formats=$OPTARG ;;
    j) jobs=$OPTARG ;;
    s) stable=1 ;;
    *) sed -n '6,19p' "$0" >&2; exit 2 ;;
    esac
done
shift $((OPTIND - 1))
if [ $# -lt 3 ]; then
    sed -n '6,19p' "$0" >&2
    exit 2
fi
before=$(realpath "$1") after=$(realpath "$2") out=$3
shift 3

here=$(cd "$(dirname "$0")/.." && pwd)
inputs=("$@")
if [ ${#inputs[@]} -eq 0 ]; then
    [ -d "$here/../shared/corpus" ] && inputs+=("$here/../shared/corpus")
    inputs+=("$here/app/Samples" "$here/tools/gallery" "$here/tests")
fi

export QT_QPA_PLATFORM=offscreen LANG=C.UTF-8
mkdir -p "$out"
list=$out/inputs.txt
for input in "${inputs[@]}"; do
    find "$(realpath "$input")" -type f \( -name '*.eml' -o -name '*.msg' -o -name '*.pst' \)
done | sort -u >"$list"

# One run of the converter for each folder of inputs, its results in the same
# folder below the format's: no two inputs of the same name meet.
convert() { # PROGRAM SIDE FORMAT
    local dir files
    while IFS= read -r dir; do
        mapfile -t files < <(grep -F "$dir/" "$list" | awk -v d="$dir/" 'index($0, d) == 1 && index(substr($0, length(d) + 1), "/") == 0')
        [ ${#files[@]} -gt 0 ] || continue
        mkdir -p "$out/$2/$3$dir"
        "$1" -q -j "$jobs" --page a4 --format "$3" -o "$out/$2/$3$dir" "${files[@]}" >>"$out/$2/$3.log" 2>&1 || true
    done < <(sed 's|/[^/]*$||' "$list" | sort -u)
}

status=0
IFS=, read -ra wanted <<<"$formats"
for format in "${wanted[@]}"; do
    for side in before again after; do
        rm -rf "${out:?}/$side/$format" "$out/$side/$format.log"
    done
    convert "$before" before "$format"
    [ -z "$stable" ] || convert "$before" again "$format"
    convert "$after" after "$format"
    compared=0 differ=0 unstable=0
    while IFS= read -r file; do
        if [ -n "$stable" ] && ! cmp -s "$out/before/$format/$file" "$out/again/$format/$file"; then
            unstable=$((unstable + 1))
            continue
        fi
        compared=$((compared + 1))
        if ! cmp -s "$out/before/$format/$file" "$out/after/$format/$file"; then
            differ=$((differ + 1))
            echo "  differs: $format/$file"
        fi
    done < <(cd "$out/before/$format" && find . -type f | sort)
    only=$(diff <(cd "$out/before/$format" && find . -type f | sort) <(cd "$out/after/$format" && find . -type f | sort) | grep -c '^[<>]' || true)
    echo "$format: $compared compared, $differ differ, $only only on one side${stable:+, $unstable unstable left out}"
    [ "$differ" -eq 0 ] && [ "$only" -eq 0 ] || status=1
done
exit $status
