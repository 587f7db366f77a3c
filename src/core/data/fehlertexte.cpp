/*
 * Turns exceptions from the grade-file routines into German sentences for the teacher, plus an
 * English detail for the log. FehlerText sorts an exception by its dynamic type and passes engine
 * errors on to EngineFehlerText. That function picks a sentence by error kind and, where a table,
 * column or related table is at stake, quotes the name it finds in the engine's message. Every
 * sentence names the file through dateiName, so only the file name is shown, never the path.
 * MitDetail joins a sentence and FehlerDetail's text into one log line.
 */
#include "core/data/fehlertexte.h"

#include "jet/error.h"
#include "shared/textutils.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <filesystem>
#include <new>
#include <stdexcept>
#include <system_error>

namespace wlq {

namespace {

// "Notendatei 'mue_2025_1.rzt'" (the article belongs to the sentence; both kinds of file
// are feminine).
QString dateiName(const QString& datei)
{
    const QString name = QFileInfo(datei).fileName();
    // Decided by suffix, in any case: "a.KD" counts as a class overview, while "a.rzt" or a file
    // without a suffix counts as a grade file.
    const bool kd = QFileInfo(datei).suffix().compare(QLatin1String("kd"), Qt::CaseInsensitive) == 0;
    const QString art = kd ? QStringLiteral("Klassenübersicht") : QStringLiteral("Notendatei");
    // When the name is empty (an empty path, for example), only the kind of file remains, so "Die
    // Notendatei wurde nicht gefunden." still reads as a sentence.
    return name.isEmpty() ? art : art + QLatin1Char(' ') + QuotedStr(name);
}

// The first name the engine put in single quotes after "named" ("no table named 'X'").
QString genannt(const QString& message)
{
    // Static, so the pattern is built only once. Only the first match counts: "no table named
    // 'Noten'" yields "Noten", and a message without that shape yields an empty string.
    static const QRegularExpression re(QStringLiteral("named '([^']*)'"));
    const auto m = re.match(message);
    return m.hasMatch() ? m.captured(1) : QString();
}

} // namespace

QString EngineFehlerText(jet::ErrorKind kind, const QString& message, const QString& datei)
{
    const QString d = dateiName(datei);
    const QString name = genannt(message);
    // Each case that names something has a fallback sentence for messages in which the pattern
    // finds no name.
    switch (kind) {
    case jet::ErrorKind::FileNotFound:
        return QStringLiteral("Die %1 wurde nicht gefunden.").arg(d);
    case jet::ErrorKind::Io:
        return QStringLiteral("Auf die %1 kann nicht zugegriffen werden: Der Zugriff wurde verweigert, der Datenträger "
                              "ist voll oder nicht erreichbar.")
            .arg(d);
    case jet::ErrorKind::Locked:
        return QStringLiteral("Die %1 ist bereits in einem anderen Fenster des Programms oder von einem anderen "
                              "Programm geöffnet.")
            .arg(d);
    case jet::ErrorKind::EmptyFile:
        return QStringLiteral("Die %1 enthält keine Daten.").arg(d);
    case jet::ErrorKind::NotJet:
        return QStringLiteral("Die %1 ist keine Access-Datenbank.").arg(d);
    case jet::ErrorKind::UnsupportedVersion:
        return QStringLiteral("Die %1 hat ein Datenbankformat, das das Programm nicht lesen kann (erwartet wird "
                              "Access 2000, Jet 4.0).")
            .arg(d);
    case jet::ErrorKind::Corrupt:
        return QStringLiteral("Die %1 ist beschädigt.").arg(d);
    case jet::ErrorKind::WrongPassword:
        return QStringLiteral("Das Datenbankkennwort der %1 passt nicht.").arg(d);
    case jet::ErrorKind::NoSuchTable:
        // The found name is quoted with QuotedStr, the same way the file name is quoted in `d`.
        return name.isEmpty() ? QStringLiteral("In der %1 fehlt eine Tabelle, die das Programm braucht.").arg(d)
                              : QStringLiteral("In der %1 fehlt die Tabelle %2.").arg(d, QuotedStr(name));
    case jet::ErrorKind::NoSuchColumn:
        return name.isEmpty() ? QStringLiteral("In der %1 fehlt eine Spalte, die das Programm braucht.").arg(d)
                              : QStringLiteral("In der %1 fehlt die Spalte %2.").arg(d, QuotedStr(name));
    case jet::ErrorKind::QuerySyntax:
        return QStringLiteral("Eine Abfrage an die %1 ist fehlerhaft (Programmfehler).").arg(d);
    case jet::ErrorKind::QueryParameter:
        return QStringLiteral("Einer Abfrage an die %1 fehlt ein Wert (Programmfehler).").arg(d);
    case jet::ErrorKind::Conversion:
        return QStringLiteral("Ein Wert passt nicht zu seinem Feld in der %1.").arg(d);
    case jet::ErrorKind::Unsupported:
        return QStringLiteral("Die %1 enthält einen Aufbau oder verlangt eine Änderung, die das Programm nicht "
                              "verarbeiten kann.")
            .arg(d);
    case jet::ErrorKind::NoPrimaryRow:
        return name.isEmpty() ? QStringLiteral("Die Änderung in der %1 kann nicht gespeichert werden, da ein Datensatz "
                                               "einer anderen Tabelle mit diesem Datensatz in Beziehung stehen muss.")
                                    .arg(d)
                              : QStringLiteral("Die Änderung in der %1 kann nicht gespeichert werden, da ein Datensatz in "
                                               "der Tabelle %2 mit diesem Datensatz in Beziehung stehen muss.")
                                    .arg(d, QuotedStr(name));
    case jet::ErrorKind::RelatedRowsExist:
        return name.isEmpty() ? QStringLiteral("Der Datensatz in der %1 kann nicht gelöscht oder geändert werden, da eine "
                                               "andere Tabelle mit ihm in Beziehung stehende Datensätze enthält.")
                                    .arg(d)
                              : QStringLiteral("Der Datensatz in der %1 kann nicht gelöscht oder geändert werden, da die "
                                               "Tabelle %2 mit ihm in Beziehung stehende Datensätze enthält.")
                                    .arg(d, QuotedStr(name));
    }
    // Reached for a kind the switch does not list, so even then the teacher gets a sentence that
    // names the file.
    return QStringLiteral("Unbekannter Fehler beim Zugriff auf die %1.").arg(d);
}

QString FehlerText(const std::exception& e, const QString& datei)
{
    if (const auto* j = dynamic_cast<const jet::JetError*>(&e))
        return EngineFehlerText(j->kind(), QString::fromUtf8(j->what()), datei);
    if (dynamic_cast<const std::bad_alloc*>(&e))
        return QStringLiteral("Für die %1 reicht der Arbeitsspeicher nicht aus.").arg(dateiName(datei));
    // The operating system's own message stays out of the sentence; FehlerDetail passes it to the
    // log instead.
    if (dynamic_cast<const std::filesystem::filesystem_error*>(&e) || dynamic_cast<const std::system_error*>(&e))
        return QStringLiteral("Das Betriebssystem hat den Zugriff auf die %1 abgelehnt.").arg(dateiName(datei));
    // Any other exception's what() is shown unchanged, so it must already be a German sentence.
    return QString::fromUtf8(e.what()); // the program's own exceptions speak German
}

QString FehlerDetail(const std::exception& e)
{
    // Only the kinds whose sentence FehlerText writes itself yield their message as detail; a
    // filesystem_error is a system_error and is covered here too. For the rest the detail is
    // empty, because the text already is the message.
    if (dynamic_cast<const jet::JetError*>(&e) || dynamic_cast<const std::bad_alloc*>(&e)
        || dynamic_cast<const std::system_error*>(&e))
        return QString::fromUtf8(e.what());
    return {};
}

QString MitDetail(const QString& text, const QString& detail)
{
    // Example: "Die Notendatei ist beschädigt." with the detail "bad page" gives "Die Notendatei
    // ist beschädigt. (Detail: bad page)".
    return detail.isEmpty() ? text : text + QStringLiteral(" (Detail: ") + detail + QLatin1Char(')');
}

} // namespace wlq
