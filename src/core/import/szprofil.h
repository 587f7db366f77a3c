#pragma once
// Column profiles of the import: the assignment rows the column-assignment window shows
// (field, remark), the profile text built from and spread over them, and profile files
// "*.szp" (an encrypted INI file, section "SZ-Profil", keys "SZ" and "UseSZ", under the
// key of every encrypted INI file of the program).
#include <QList>
#include <QString>
#include <QStringList>

namespace wlq {

struct SZFeld {
    QString Feld;      // the name the profile text uses
    QString Bemerkung;
};

// The 14 import fields, then one row per part-grade type (its name, "Teilleistung") when
// `tlArten` (lines "id — name") is given.
QList<SZFeld> SZFelder(const QStringList& tlArten);

// The column of every row (-1 = none) from a profile text; names without a row are ignored,
// the first row of a name takes its column.
QList<int> SZSpalten(const QString& sz, const QList<SZFeld>& felder);
// "Feld=Spalte;" for every row with a column other than -1, in row order.
QString SZText(const QList<SZFeld>& felder, const QList<int>& spalten);
// A typed "Spalte" value: trimmed and upper-cased; empty becomes "-1".
QString SZSpaltenWert(const QString& getippt);

// Profile files. False on any failure (file missing, not decryptable, not writable).
bool SaveSZProfil(const QString& fileName, const QString& sz, bool useSZ);
bool LoadSZProfil(const QString& fileName, QString& sz, bool& useSZ);

} // namespace wlq
