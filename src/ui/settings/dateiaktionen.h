#pragma once
// The main window's actions of this family: grade-file backups ("Erstellen", "Einlesen"),
// the protocol report ("Anzeige", "Löschen"), the learning-section values ("Abschnitt") and
// the settings dialog ("Einstellungen"), thin over core/sicherung and the two windows.
#include "core/sicherung/protokollbericht.h"

#include <QString>

namespace wlq {

class TFWLQ;

// Writes the report's sections into one HTML page (header and footer files of IniPath);
// every cell is escaped. False when the file cannot be written.
bool SchreibeProtokollBericht(const QString& datei, const QList<ProtokollAbschnitt>& abschnitte);
// The report's view of the grade server: the connection object's certificate fingerprint,
// and - online - whether the grade file lies in its "download" folder.
ProtokollServer ProtokollServerFuer(TFWLQ& w);

void Action_NotendateiStoreExecute(TFWLQ& w);
void Action_NotendateiRestoreExecute(TFWLQ& w);
void Action_ProtFileShowExecute(TFWLQ& w);
void Action_ProtFileDelExecute();
void Action_AbschnittsangabenShowExecute();
void Action_WLQParaEditExecute(TFWLQ& w);

// Connects the six actions.
void InstallEinstellungsAktionen(TFWLQ& w);

} // namespace wlq
