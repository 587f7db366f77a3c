#pragma once
// Writes of the central-exam window into the grade file's table SchuelerBKFaecher: one
// column of one row (found by its ID) per call through the data module, with one
// action-log line per change; every reader of the table sees what was written.
#include "core/data/datamodule.h"

#include <QString>

namespace wlq {

// Who the row belongs to and what kind of results are changed (for messages and log lines).
struct ZPSchreibKontext {
    QString klasse;
    QString name;
    QString titel;     // the exam kind's title: instruction of the error messages
    QString aenderung; // ": Ergebnisse ZP10 ändern" / ": Ergebnisse ZKEF ändern"
};

enum class ZPSchreibErgebnis {
    NichtOffen,    // no grade file open: nothing written, nothing reported
    Unveraendert,  // the file already held the value
    Geschrieben,   // written, logged
    NichtGefunden, // no row with that ID: message and log line
    Fehler,        // the database refused: message and log line; nothing changed
};

// Stores `wert` in column `feld` (any case) of the row whose "ID" is `id`. Stored or
// unchanged counts as success (ZPGespeichert).
ZPSchreibErgebnis SaveZPFeld(TdmWLQ& dm, const ZPSchreibKontext& k, int id, const QString& feld, const QString& wert);
inline bool ZPGespeichert(ZPSchreibErgebnis e)
{
    return e == ZPSchreibErgebnis::Unveraendert || e == ZPSchreibErgebnis::Geschrieben;
}

// The central-exam rows of the open file as written so far; false when the file
// is not open or the table could not be read. A file without the table leaves `dic` as it is.
bool LadeZPLeistungsdaten(TdmWLQ& dm, TDictionary<int, tZPLeistung>& dic);

} // namespace wlq
