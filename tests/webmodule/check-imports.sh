#!/bin/sh
# Every symbol the web module takes from outside its own libraries is one the
# program exports: a missing one would fail the module's load at its first use.
set -eu
program=$1
module=$2
provided=$(mktemp)
trap 'rm -f "$provided"' EXIT
nm -D --defined-only "$program" | awk '{print $NF}' > "$provided"
for library in $(ldd "$module" | awk '/=> \// {print $3}'); do
  nm -D --defined-only "$library" | awk '{print $NF}' | sed 's/@.*//' >> "$provided"
done
imports=$(nm -D --undefined-only "$module" | awk '$1 == "U" {print $2}' | sed 's/@.*//' | sort -u)
[ -n "$imports" ] || { echo "no imports read from $module"; exit 1; }
missing=$(printf '%s\n' "$imports" | grep -vxF -f "$provided" || true)
if [ -n "$missing" ]; then
  echo "the program does not export what the web module needs:"
  printf '%s\n' "$missing" | c++filt
  exit 1
fi
echo "$(printf '%s\n' "$imports" | wc -l) imports, all found"
