#pragma once
// The tables and columns of a grade file (".rzt") and of a class-overview file (".kd"),
// as this program reads and writes them, with the conversion of each column.
//
// The administration program creates these files; the program only reads the rows it
// prepared and changes values in place (support measures are also inserted and deleted).
// Column names are matched without regard to case. Optional columns and tables may be
// missing in older files. The physical type given here is the one our sample-data
// generator uses; real files may use other types that convert the same way.
//
// Conversions:
//   Text     any value as text (NULL -> '')
//   Integer  whole number (NULL -> 0; readers that say so turn NULL into -1)
//   Boolean  a Yes/No column (NULL -> false)
//   DateTime days since 1899-12-30 (the Windows date number; NULL -> 0)
//   Flag     a text column that is on exactly when it holds "+"
#include <QString>
#include <QStringList>

#include <vector>

namespace wlq {

enum class TFeldArt { Text, Integer, Boolean, DateTime, Flag };

struct TSpaltenDef {
    const char* name;
    TFeldArt art;
    bool optional = false;
    bool memo = false;      // long text (remarks, findings)
    int laenge = 50;        // characters of a short text column
};

struct TTabellenDef {
    const char* name;
    bool erforderlich;      // the grade file does not open without it
    std::vector<TSpaltenDef> spalten;
    const char* schluessel; // key column ("" when the table has none of its own)
};

// Table names.
namespace tbl {
inline const QString Leistungsdaten = QStringLiteral("SchuelerLeistungsDaten");
inline const QString Kopfnoten = QStringLiteral("Kopfnoten");
inline const QString Bemerkungen = QStringLiteral("SchuelerLD_PSFachBem");
inline const QString Teilleistungen = QStringLiteral("Teilleistungen");
inline const QString ZPLeistungen = QStringLiteral("SchuelerBKFaecher");
inline const QString Foerdermassnahmen = QStringLiteral("Foerdermassnahmen");
inline const QString Users = QStringLiteral("Users");
inline const QString Noten = QStringLiteral("Noten");
inline const QString Teilleistungsarten = QStringLiteral("Teilleistungsarten");
inline const QString Faecher = QStringLiteral("Faecher");
inline const QString Floskelgruppen = QStringLiteral("Floskelgruppen");
inline const QString Floskeln = QStringLiteral("Floskeln");
inline const QString EigeneSchule = QStringLiteral("EigeneSchule");
inline const QString Jahrgaenge = QStringLiteral("EigeneSchule_Jahrgaenge");
} // namespace tbl

// Every table of a grade file, in the order the generator creates them.
const std::vector<TTabellenDef>& GradeFileTables();
// The definition of one table (name any case); nullptr when unknown.
const TTabellenDef* FindGradeTable(const QString& name);
// The five tables a grade file cannot open without.
QStringList RequiredGradeTables();

} // namespace wlq
