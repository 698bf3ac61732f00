#!/usr/bin/env bash
# Refuses a findChild/findChildren of the program's own classes (T...) outside
# core/base/childlookup.h: QObject::findChild matches through the class's
# meta-object, so for a class without Q_OBJECT it takes any object of its base
# class. FindChildOf/FindChildrenOf refuse such classes when compiled.
set -euo pipefail
cd "$(dirname "$0")/.."

hits=$(grep -rnE --include='*.cpp' --include='*.h' \
         'findChild(ren)?[[:space:]]*<[[:space:]]*(const[[:space:]]+)?T[A-Za-z0-9_]*[[:space:]]*\*' src tests |
       grep -v '^src/core/base/childlookup\.h:' || true)
if [ -n "$hits" ]; then
  printf '%s\n' "$hits" >&2
  echo "check-child-lookups: use FindChildOf/FindChildrenOf (core/base/childlookup.h) for these look-ups" >&2
  exit 1
fi
