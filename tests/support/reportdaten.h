#pragma once
// The program state the report windows' tests start from: a settings folder read as on a
// first run, the report and template folders (templates installed) inside a test's folder,
// a teacher and a school year; and the grade lines they print.
#include "core/config/settings.h"
#include "core/report/vorlagen.h"
#include "core/state/wlqdat.h"

#include <QDir>
#include <QString>

namespace wlqtest {

inline void reportUmgebung(const QString& dir)
{
    using namespace wlq;
    WLQDat.IniPath = dir + QStringLiteral("/Ini/");
    bool neu = false;
    ReadEinstellungen(WLQDat, neu);
    QDir(dir).mkpath(QStringLiteral("Reports"));
    QDir(dir).mkpath(QStringLiteral("Vorlagen"));
    WLQDat.ReportPath = dir + QStringLiteral("/Reports/");
    WLQDat.VorlagenPath = dir + QStringLiteral("/Vorlagen/");
    report::InstallReportVorlagen(WLQDat.VorlagenPath);
    WLQDat.Lehrer.Kuerzel = QStringLiteral("MUE");
    WLQDat.LAPara.SchulJahr = 2025;
    WLQDat.LAPara.Abschnitt = 1;
}

inline wlq::tLeistung reportLeistung(const QString& name, const QString& klasse, const QString& fach,
                                     const QString& note, int id, const QString& fehlStd = {})
{
    wlq::tLeistung l;
    l.NachVorName = name;
    l.Klasse = klasse;
    l.FachBez = fach;
    l.NotenKrz = note;
    l.Kurs_ID = -1;
    l.Leistung_ID = id;
    l.Kursartkrz = QStringLiteral("PUK");
    l.ASDJahrgang = QStringLiteral("05");
    l.FehlStd = fehlStd;
    return l;
}

} // namespace wlqtest
