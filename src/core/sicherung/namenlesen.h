#pragma once
// The two readers of this folder that take text from outside the program's hand: backup file
// names found in the backup folder, and lines of the action log file. Plain functions on
// texts (fuzzed: tests/core/sicherung/fuzz).
#include <QString>
#include <QStringList>

namespace wlq {

// One backup as the restore list shows it.
struct SicherungsEintrag {
    QString datei; // name without folder
    QString basis; // text before the first "_S_" ('' when there is none)
    QString datum; // dd.mm.yyyy cut from the rest after "_S_" (partial for a short rest)
    QString zeit;  // hh:mm:ss, likewise
    // basis + FeldTrenner + datum + FeldTrenner + zeit
    QString zeile() const;
};
SicherungsEintrag LeseSicherungsName(const QString& dateiName);

// The five cells of one action-log line: date/time, school year, section, message, teacher
// (the texts between <d>, <s>, <a>, <m>, <b> and their closing tags; '' for a missing tag).
// The message comes as it was logged: the log writer's "&lt;/m&gt;" is a "</m>" again.
QStringList ProtokollZellen(const QString& zeile);

} // namespace wlq
