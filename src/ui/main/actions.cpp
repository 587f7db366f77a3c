/*
 * Builds every action of the main window from a static table and keeps their enabled state. The
 * constructor creates one QAction per row with caption, hint, shortcut and image, all disabled and
 * marked unconnected. connectHandler attaches a handler and marks the action connected.
 * setAllEnabled and pruefeBedingungen enable an action only when the global switch is on, it has a
 * handler and its optional condition holds, so handlers are to be connected before enabling;
 * notConnected lists the rows still without one.
 */
#include "ui/main/actions.h"

#include "widgets/imagenames.h"
#include "widgets/svgimagelist.h"

#include <QAction>
#include <QSet>
#include <QWidget>

namespace wlq {

const QList<ActionDef>& ActionTable()
{
    // Built once on the first call and returned by reference. The names become object names for
    // get; a shortcut given twice, such as "Ctrl+P" for Action_LDPrint and Action_ProtFileShow, is
    // set only on the earlier row.
    static const QList<ActionDef> table = {
        {"Action_AbschnittsangabenShow", u"Abschnitt", "Ctrl+A", u"Abschnittsangaben zeigen (Strg+A)"},
        {"Action_AboutShow", u"Informationen", "", u"Informationen zum Modul DVT"},
        {"Action_Close", u"Schließen", "Alt+F4", u"Programm schließen"},
        {"Action_EingabeHilfe", u"Eingabehilfe", "Ctrl+E", u"Ein-/Ausblenden der Eingabehilfe für Noten"},
        {"Action_RZTDateiOpen", u"Öffnen", "F5", u"Notendatei öffnen"},
        {"Action_RZTDateiClose", u"Schließen", "Alt+S", u"Notendatei schließen"},
        {"Action_FoerdermassnahmenEdit", u"Fördermaßnahmen", "", u"Fördermaßnahmen bearbeiten"},
        {"Action_Formulardruck", u"Formulardruck", "Ctrl+R",
         u"Drucken von Formularen, die mit dem Report-Explorer erzeugt wurden"},
        {"Action_KennwortEdit", u"Kennwort", "", u"Kennwort ändern"},
        {"Action_KeyTest", u"Schlüssel testen", "", u"Schlüssel testen"},
        {"Action_KlassenArbeitenEdit", u"Klassenleitung", "",
         u"Klassen bearbeiten: Gesamtfehlstunden, Lernbereichsnoten, Bemerkungen"},
        {"Action_KlassenUebersichtZeigen", u"Klassenübersicht", "", u"Klassenübersicht anzeigen"},
        {"Action_LDEdit", u"Bearbeiten", "", u"Eingabe der Leistungsdaten"},
        {"Action_LDExport", u"Export", "", u"Export der Leistungsdaten in verschiedene Dateiformate (Strg+X)"},
        {"Action_LDSortNameFach", u"Name, Fach", "", u"Reihenfolge der Leistungsdaten festlegen: Name, Fach"},
        {"Action_LDSortFachName", u"Fach, Name", "", u"Reihenfolge der Leistungsdaten festlegen: Fach, Name"},
        {"Action_LDSortKlasseFach", u"Klasse, Fach", "", u"Reihenfolge der Leistungsdaten festlegen: Klasse, Fach"},
        {"Action_LDSortKlasseName", u"Klasse, Name", "", u"Reihenfolge der Leistungsdaten festlegen: Klasse, Name"},
        {"Action_LDFilterCreate", u"Filter erstellen", "Ctrl+F",
         u"Filter aus Jahrgang, Klasse, Fach, Kurs, Kursart erstellen"},
        {"Action_LDFilterDelete", u"Filter löschen", "Ctrl+F12",
         u"Löschen des gesamten Filters - Anzeige aller Daten - Taste: Strg + F12"},
        {"Action_LDFilterLerngruppe", u"Filter Lerngruppe", "Ctrl+L", u"Auf eine bestimmte Lerngruppe filtern"},
        {"Action_LDImport", u"Import", "", u"Leistungsdatenimport"},
        {"Action_LDPrint", u"Drucken", "Ctrl+P", u"Druckausgabe (Strg+P)"},
        {"Action_LDSpaltenWaehlen", u"Spalten wählen", "", u"sichtbare Spalten wählen"},
        {"Action_ManualShow", u"Dokumentation", "F1", u"Anzeige der Dokumentation"},
        {"Action_ModulUpdateCheck", u"Update ?", "", u"Prüfen ob eine neue Version verfügbar ist ..."},
        {"Action_NotenServerConnect", u"Notenserver", "Ctrl+V",
         u"Verbindungsaufbau zum Notenserver / Online-Austausch von Dateien  (Strg+V)"},
        {"Action_NotendateiDecrypt", u"Entschlüsseln", "", u"Notendatei entschlüsseln"},
        {"Action_NotendateiDownload", u"Download", "Ctrl+N", u"Download der persönlichen Notendatei"},
        {"Action_NotendateiRestore", u"Einlesen", "", u"Sicherung einer Notendatei laden"},
        {"Action_NotendateiStore", u"Erstellen", "", u"Sicherung der Notendatei erstellen"},
        {"Action_NotendateiUpload", u"Upload", "Ctrl+U", u"Upload der persönlichen Notendatei (Strg+U)"},
        {"Action_NoteCopy", u"Kopieren", "Alt+K", u"Markierte Note auf alle anderen Schüler übertragen"},
        {"Action_PGPKeyGen", u"Schlüssel erzeugen", "", u"Schlüsselpaar erzeugen"},
        {"Action_ProtFileShow", u"Anzeige", "Ctrl+P", u"Anzeige des Protokolls"},
        {"Action_PubKeyUpload", u"Schlüssel Upload", "", u"Den eigenen öffentlichen-Schlüssel auf Noten-Server kopieren"},
        {"Action_ProtFileDel", u"Löschen", "", u"Protokolldatei löschen"},
        {"Action_ShowUploadErgebnis", u"Zeige Leistungsdaten auf dem Notenserver", "",
         u"Upload - Ergebnis: Zeige Leistungsdaten auf dem Notenserver"},
        {"Action_Verbindungstest", u"Verbindungstest", "", u"Überprüfung der Verbindung zum Notenserver"},
        {"Action_WLQParaEdit", u"Einstellungen", "F12", u"Einstellungen festlegen (F12)"},
        {"Action_ZentralePruefungen", u"Zentr. Prf.", "", u"Leistungsdaten zu den zentralen Prüfungen bearbeiten"},
        {"Action_ZertifikatsdetailsZeigen", u"Zertifikat", "", u"Anzeige der Zertifikatsdetails"},
    };
    return table;
}

WLQActions::WLQActions(QWidget* window)
    : QObject(window)
{
    // Parented to the window, which owns the image list.
    m_images = new SvgImageList(window, QSize(32, 32));
    m_images->setObjectName(QStringLiteral("imgAktionen"));
    // Key sequences already given out; the first row with a key wins it.
    QSet<QKeySequence> taken;
    for (const ActionDef& def : ActionTable()) {
        auto* a = new QAction(QString::fromUtf16(def.caption), window);
        a->setObjectName(QString::fromLatin1(def.name));
        const QString hint = QString::fromUtf16(def.hint);
        a->setToolTip(hint);
        a->setStatusTip(hint);
        // PortableText reads strings like "Ctrl+A" the same on every platform; an empty string
        // gives an empty sequence, which is never set.
        const QKeySequence key = QKeySequence::fromString(QString::fromLatin1(def.shortcut), QKeySequence::PortableText);
        // The key as the list shows it, also when an earlier action holds it.
        a->setProperty("wlqShortcut", key);
        // For "Ctrl+P" Action_LDPrint comes first and gets the key; Action_ProtFileShow keeps it
        // only in its wlqShortcut property.
        if (!key.isEmpty() && !taken.contains(key)) {
            taken.insert(key);
            a->setShortcut(key);
            // Active while the main window is the active window.
            a->setShortcutContext(Qt::WindowShortcut);
        }
        // Disabled until a handler is connected and setAllEnabled switches it on.
        a->setEnabled(false);
        a->setProperty("wlqConnected", false);
        // Actions without an image name get no icon.
        if (const QString image = ImageOf(a->objectName()); !image.isEmpty()) {
            m_images->addBuiltin({image});
            m_images->bind(a, image);
        }
        // An action's shortcut works only once it is added to a widget, here the window, even if
        // no menu or toolbar shows it.
        window->addAction(a);
        m_all.append(a);
        m_byName.insert(a->objectName(), a);
    }
}

// An unknown name yields nullptr.
QAction* WLQActions::get(const QString& name) const { return m_byName.value(name, nullptr); }

// An unknown name returns nullptr and connects nothing. The action is not enabled here; a second
// call adds a second connection, so both handlers run. The connection is tied to this object and
// ends with it.
QAction* WLQActions::connectHandler(const QString& name, std::function<void()> handler)
{
    QAction* a = get(name);
    if (!a)
        return nullptr;
    a->setProperty("wlqConnected", true);
    connect(a, &QAction::triggered, this, [h = std::move(handler)] { h(); });
    return a;
}

bool WLQActions::isConnected(const QString& name) const
{
    const QAction* a = get(name);
    return a && a->property("wlqConnected").toBool();
}

// Names in table order, for checking that every action got a handler.
QStringList WLQActions::notConnected() const
{
    QStringList out;
    for (const QAction* a : m_all)
        if (!a->property("wlqConnected").toBool())
            out << a->objectName();
    return out;
}

void WLQActions::setAllEnabled(bool enabled)
{
    // Remembered so later conditions apply the same global switch.
    m_allEnabled = enabled;
    for (QAction* a : m_all) {
        const auto b = m_bedingungen.constFind(a->objectName());
        // The condition is evaluated at every call; e.g. enabled and connected but the condition
        // false leaves the action disabled.
        a->setEnabled(enabled && a->property("wlqConnected").toBool()
                      && (b == m_bedingungen.constEnd() || (*b)()));
    }
}

void WLQActions::setBedingung(const QString& name, std::function<bool()> bedingung)
{
    // Replaces any earlier condition for the name; a name not in the table is stored but changes
    // no action.
    m_bedingungen.insert(name, std::move(bedingung));
    pruefeBedingungen();
}

void WLQActions::pruefeBedingungen()
{
    // Only actions that have a condition are touched; the others keep the state set by
    // setAllEnabled. Call this after the data a condition reads has changed.
    for (auto it = m_bedingungen.constBegin(); it != m_bedingungen.constEnd(); ++it)
        if (QAction* a = get(it.key()))
            a->setEnabled(m_allEnabled && a->property("wlqConnected").toBool() && it.value()());
}

} // namespace wlq
