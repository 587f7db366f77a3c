#pragma once
// The two templates new report files start from, kept in the program and written into the
// templates folder when it lacks them (an existing template, perhaps the school's own, stays).
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace wlq::report {

inline const QString kLDVorlage = QStringLiteral("Lerngruppen_Rpt.Vorlage");
inline const QString kKLVorlage = QStringLiteral("Klassenleitung_Rpt.Vorlage");

// The program's own text of a template ('' for another name).
QByteArray ReportVorlage(const QString& name);

// Writes each template the folder lacks (folder text ends with "/" or not). Returns the
// names written; *error (when given) is '' or a German text naming what failed.
QStringList InstallReportVorlagen(const QString& folder, QString* error = nullptr);

} // namespace wlq::report
