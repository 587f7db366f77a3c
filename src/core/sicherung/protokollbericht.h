#pragma once
// The protocol report "Protokoll.htm": one page of the program's state - user, learning
// section, entry locks and lock lists, key files and the server certificate, the grade files
// here and on the server, and the local action log read back into a table. Each section is
// a table of plain texts (rows of cells); the page writer escapes every cell, so nothing from
// a file name, a server reply or the log becomes markup.
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace wlq {

using ProtokollTabelle = QList<QStringList>;

// "<h2>WLQ Zensurwerker - Version: " + the program's version + "</h2>"
QString ProtokollBerichtTitel();
// "<h3>" + text + "</h3>"
QString GetProtokollTitel(const QString& text);

// What the report needs of the grade server: the certificate's SHA-1 fingerprint ('' when
// there is none; shown as "./.") and whether the grade file lies in "download" (with its
// date-time text). `fingerprint`, when set, is asked after the server look-up, so the report
// shows the fingerprint of the server it has just met; otherwise sha1Fingerprint counts.
struct ProtokollServer {
    QString sha1Fingerprint;
    std::function<QString()> fingerprint;
    std::function<bool(const QString& notendatei, QString& datum)> notendateiAufServer;
};

// The sections, in the order of the page, each from WLQDat.
ProtokollTabelle FillProtokollBenutzer();
ProtokollTabelle FillProtokollAbschnittsdaten();
ProtokollTabelle FillProtokollEinstellungen();
ProtokollTabelle FillProtokollSicherheit(const ProtokollServer& server);
// The "*.ba?" files of NotenPath follow the two rows, sorted by name.
ProtokollTabelle FillProtokollNotendateien(const ProtokollServer& server);
// The action log's lines as date/time, school year, section, message, teacher, under a title
// row; a tag missing in a line gives an empty cell. Empty when the file cannot be read.
ProtokollTabelle FillProtokollLokal(const QString& lprotFN);

// One section of the page: heading ('' for the first) and table.
struct ProtokollAbschnitt {
    QString ueberschrift;
    ProtokollTabelle tabelle;
};
// Every section in page order; the local log only when LProtFN exists. The server is looked
// up (section "Notendateien") before the fingerprint of section "Sicherheit" is read.
QList<ProtokollAbschnitt> ProtokollAbschnitte(const ProtokollServer& server);

} // namespace wlq
