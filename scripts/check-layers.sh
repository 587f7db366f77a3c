#!/usr/bin/env bash
# Checks the includes of every source file under a source tree against the layering of
# docs/ARCHITECTURE.md and prints each include that breaks it (file:line: rule). Exit code 0
# when none does, 1 when one does, 2 when the check cannot run.
#
#   bash scripts/check-layers.sh [SRC_DIR]    (default: src/ of this repository)
#   bash scripts/check-layers.sh --self-test  plants one break of every rule in a scratch
#                                             tree and fails unless each is reported
set -uo pipefail

# Folder -> the top-level folders of src/ its "..." includes may name. core/data is listed
# before core: the first matching prefix applies.
RULES=(
  "jet:jet"
  "shared:shared"
  "core/data:core shared jet"
  "core:core shared"
  "exchange:exchange core shared"
  "widgets:widgets core shared"
  "ui:ui widgets exchange core shared"
  "app:app ui widgets exchange core shared"
)
# Folders that must not include QtWidgets headers (nor any Qt header, for jet).
NO_WIDGETS="jet shared core exchange"
NO_QT="jet"

QT_INCLUDE=${WLQ_QT_INCLUDE:-$(qtpaths6 --query QT_INSTALL_HEADERS 2>/dev/null || echo /usr/include/x86_64-linux-gnu/qt6)}

# Names of the QtWidgets headers that only QtWidgets has (QAction, say, is QtGui's).
widget_headers() {
  local dir=$QT_INCLUDE/QtWidgets
  if [[ ! -d $dir ]]; then
    echo "check-layers: QtWidgets headers not found in $dir" >&2
    return 2
  fi
  comm -23 <(ls "$dir" | sort) <(ls "$QT_INCLUDE/QtGui" "$QT_INCLUDE/QtCore" 2>/dev/null | sort -u)
}

allowed_for() { # path relative to src -> allowed top folders
  local rel=$1 rule prefix
  for rule in "${RULES[@]}"; do
    prefix=${rule%%:*}
    if [[ $rel == "$prefix"/* ]]; then
      echo "${rule#*:}"
      return
    fi
  done
}

check_tree() {
  local src=$1 widgets bad=0 file rel top allowed lineno include target first name
  widgets=$(widget_headers) || return 2
  declare -A is_widget=()
  for name in $widgets; do is_widget[$name]=1; done
  while IFS= read -r -d '' file; do
    rel=${file#"$src"/}
    top=${rel%%/*}
    allowed=$(allowed_for "$rel")
    while IFS=: read -r lineno include; do
      if [[ $include =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([^\"]+)\" ]]; then
        target=${BASH_REMATCH[1]}
        first=${target%%/*}
        # Only includes of our own layers count; a plain name is a file beside it.
        [[ $target == */* && -d $src/$first ]] || continue
        if [[ " $allowed " != *" $first "* ]]; then
          echo "$rel:$lineno: $top may not include $target"
          bad=1
        fi
      elif [[ $include =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\<([^\>]+)\> ]]; then
        target=${BASH_REMATCH[1]}
        name=${target#QtWidgets/}
        if [[ " $NO_QT " == *" $top "* && $target == Q* ]]; then
          echo "$rel:$lineno: $top may not include Qt ($target)"
          bad=1
        elif [[ " $NO_WIDGETS " == *" $top "* && ( $target == QtWidgets/* || -n ${is_widget[$name]:-} ) ]]; then
          echo "$rel:$lineno: $top may not include the widget header $target"
          bad=1
        fi
      fi
    done < <(grep -n '^[[:space:]]*#[[:space:]]*include' "$file")
  done < <(find "$src" -type f \( -name '*.h' -o -name '*.cpp' \) -print0)
  return $bad
}

self_test() {
  local tmp rc=0 out expect
  tmp=$(mktemp -d) || return 2
  trap 'rm -rf "$tmp"' RETURN
  mkdir -p "$tmp"/{jet,shared,core/data,core/state,exchange,widgets,ui/main,app}
  printf '#include "jet/a.h"\n#include <QWidget>\n#include <QAction>\n#include "core/data/x.h"\n' > "$tmp/core/state/s.cpp"
  printf '#include "jet/database.h"\n' > "$tmp/core/data/x.h"
  printf '#include "jet/database.h"\n#include "ui/main/m.h"\n' > "$tmp/widgets/w.cpp"
  printf '#include "jet/writer.h"\n#include "widgets/w.h"\n#include "app/x.h"\n' > "$tmp/ui/main/m.cpp"
  printf '#include "widgets/w.h"\n#include <QtWidgets/QLabel>\n' > "$tmp/exchange/e.cpp"
  printf '#include "core/state/s.h"\n#include <QString>\n' > "$tmp/jet/j.cpp"
  printf '#include "widgets/w.h"\n' > "$tmp/shared/u.cpp"
  printf '#include "exchange/e.h"\n' > "$tmp/widgets/v.h"
  printf '#include "ui/main/m.h"\n#include "jet/x.h"\n' > "$tmp/app/main.cpp"
  out=$(check_tree "$tmp")
  [[ $? -eq 1 ]] || { echo "self-test: the planted breaks did not fail the check"; rc=1; }
  for expect in \
    "core/state/s.cpp:1: core may not include jet/a.h" \
    "core/state/s.cpp:2: core may not include the widget header QWidget" \
    "widgets/w.cpp:1: widgets may not include jet/database.h" \
    "widgets/w.cpp:2: widgets may not include ui/main/m.h" \
    "ui/main/m.cpp:1: ui may not include jet/writer.h" \
    "ui/main/m.cpp:3: ui may not include app/x.h" \
    "exchange/e.cpp:1: exchange may not include widgets/w.h" \
    "exchange/e.cpp:2: exchange may not include the widget header QtWidgets/QLabel" \
    "jet/j.cpp:1: jet may not include core/state/s.h" \
    "jet/j.cpp:2: jet may not include Qt (QString)" \
    "shared/u.cpp:1: shared may not include widgets/w.h" \
    "widgets/v.h:1: widgets may not include exchange/e.h" \
    "app/main.cpp:2: app may not include jet/x.h"; do
    grep -qxF "$expect" <<<"$out" || { echo "self-test: not reported: $expect"; rc=1; }
  done
  # Allowed includes stay silent: QAction is QtGui's, core/data may use the engine,
  # the window layer the widgets.
  for unexpected in "core/state/s.cpp:3:" "core/state/s.cpp:4:" "core/data/x.h:" "ui/main/m.cpp:2:" "app/main.cpp:1:"; do
    grep -qF "$unexpected" <<<"$out" && { echo "self-test: wrongly reported: $unexpected"; rc=1; }
  done
  [[ $rc -eq 0 ]] && echo "self-test: every planted break was reported"
  return $rc
}

if [[ ${1:-} == --self-test ]]; then
  self_test
  exit $?
fi
src=${1:-$(cd "$(dirname "$0")/.." && pwd)/src}
check_tree "$src"
rc=$?
[[ $rc -eq 0 ]] && echo "check-layers: every include keeps the layering"
exit $rc
