#include "core/state/wlqdat.h"

namespace wlq {

TWLQDat WLQDat;

const QString FeldTrenner = QStringLiteral(" \u2014 ");
const QChar ListenTrenner = u'|';
tFormular TempFormular;
bool VerarbeitungAktiv = false;
QString LetzteAuswahl;
QString ServerDateiDatum;
QString ServerDateiDatum2;
int GespeicherterCursor = 0;
tExportFormat ExportFormat;
QStringList TabellenListe;
tKaltorSchueler AktuellerSchueler;
tIconDat IconDat;
tModulStartParameter ModulStartParameter;
QString IniSchluessel;
QString UpdateSchluessel;

} // namespace wlq
