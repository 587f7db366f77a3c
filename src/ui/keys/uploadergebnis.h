#pragma once
// "Zeige Leistungsdaten auf dem Notenserver": the copy of the grade file that the server
// keeps in "sicherung", opened as a grade file and listed, display only, in the selection
// dialog. The teacher's own grade file is closed meanwhile and opened again afterwards.
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace wlq {

class TFWLQ;
class tFTPConnection;
struct tLeistung;

// One line per row: running number from 1, Klasse, NachVorName, FachBez, KurzBez, NotenKrz,
// Punkte, FehlStd, uFehlStd, Warnung, Zuweisung, each followed by FeldTrenner.
QStringList ServerLeistungsZeilen(const QList<tLeistung>& rows);

// Shows the lines (the selection dialog in display-only mode by default); tests replace it.
using LeistungsListeAnzeige = std::function<void(const QStringList& zeilen, const QString& titel)>;
LeistungsListeAnzeige SetLeistungsListeAnzeige(LeistungsListeAnzeige anzeige);

// Lists the performance rows of the grade file FN under the caption Titel.
void ShowServerLeistungsdaten(TFWLQ& window, const QString& FN, const QString& Titel);

// The action: fetch "sicherung/<grade file>" and list it.
void Action_ShowUploadErgebnisExecute(TFWLQ& window, tFTPConnection& con);

} // namespace wlq
