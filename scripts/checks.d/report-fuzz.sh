#!/usr/bin/env bash
# Fuzzes the layout reader and the designer's settings file (tests/core/report/fuzz/report_fuzz.cpp)
# for a bounded time with libFuzzer, seeded with the program's two templates, a few small
# layouts and a settings file.
#   WLQ_FUZZ_SECONDS  run time (default 90; use 600 for the 10-minute local run)
# Fails on any finding; the crashing input is left in build-fuzz/report-findings/.
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${WLQ_FUZZ_SECONDS:-90}

source scripts/fuzz-lib.sh
fuzz_prepare report

cp src/core/report/vorlagen/*.Vorlage "$seeds/"
printf 'WLQ-Report 1\nreport pipeline=A\n  band kind=detail height=8 keep=0\n    memo x=0 y=0 w=20 h=4 field=A.Text border=lb\n    subreport name=S x=25 y=0 w=50 h=4 pipeline=B\n      band kind=title height=4 repeat=1\n        text x=0 y=0 w=10 h=4 text="T\\"x"\n      end\n      band kind=detail height=4\n        field x=0 y=0 w=10 h=4 field=B.N format=0.00\n      end\n    end\n  end\nend\n' > "$seeds/small"
printf 'WLQ-Report 1\nreport paper=A5 orientation=landscape\n  group field=A.G newpage=1\n    band kind=groupheader height=5\n      check x=0 y=0 w=4 h=4 field=A.G text=G\n    end\n  end\n  band kind=pagefooter height=5\n    system x=0 y=0 w=40 h=5 value=pageofpages\n  end\nend\n' > "$seeds/groups"

printf 'RB:[Designer]\r\nRaster=2.5\r\nRasterAnzeigen=1\r\nZoom=150\r\n\r\n[Fenster]\r\nlinks=10\r\nBreite=900\r\nAufteilung_1=$FF\r\n' > "$seeds/designer-ini"

# Qt runs on the offscreen platform. Leak checks are off: fontconfig keeps its caches for the
# life of the process, which LeakSanitizer reports as leaks of the first input measured.
QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0 fuzz_run report "report fuzzing" 65536 -detect_leaks=0
