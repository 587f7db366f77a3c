#include "core/data/datamodule.h"

#include "core/data/gradetables.h"
#include "core/log/actionlog.h"
#include "core/protect/cryptutils.h"
#include "core/services/dialogs.h"
#include "core/services/sitzungsende.h"
#include "core/services/windowhooks.h"
#include "jet/journal.h"
#include "shared/fileutils.h"
#include "shared/textutils.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <exception>

namespace wlq {

TdmWLQ* dmWLQ = nullptr;

namespace {

// Whether the file, or the "_tmp" of a protection step under way, lies on disk as plain
// content (a link: beside the file it points to, where that step works).
bool klarAufDemDatentraeger(const QString& file)
{
    const QFileInfo fi(file);
    const QString echt = fi.isSymLink() ? fi.symLinkTarget() : file;
    for (const QString& f : {echt, echt + QStringLiteral("_tmp")})
        if (QFileInfo::exists(f) && !IsPGPDatei(f))
            return true;
    return false;
}

} // namespace

TdmWLQ::TdmWLQ()
{
    conRZT.Close();
}

TdmWLQ::~TdmWLQ()
{
    // The main window closes (and protects) the grade file before; here only the lock goes.
    closeTables();
    conRZT.Close();
}

bool TdmWLQ::openTable(TRZTQuery& table, const QString& name)
{
    if (!conRZT.Connected())
        return false;
    table.Close();
    try {
        table.rs = conRZT.Db().query("SELECT * FROM " + name.toStdString());
        table.active = true;
    } catch (const std::exception& e) {
        ShowDBFehler(TabellenZugriffText(name), e);
        table.active = false;
    }
    return table.active;
}

void TdmWLQ::closeTables()
{
    tblBemerkungen.Close();
    tblKopfnoten.Close();
    tblLeistungsdaten.Close();
    tblTeilLeistungsdaten.Close();
    tblZPLeistungsdaten.Close();
    m_satz.setDatabase(nullptr);
}

// Ends a failed opening: nothing stays open, and the file we decrypted is protected again.
bool TdmWLQ::failOpen()
{
    closeTables();
    conRZT.Close();
    // Only a file this opening decrypted is encrypted again: a file that was plain already
    // may be held open by someone else (a second instance) and must not be touched.
    if (m_entschluesselt && !m_datei.isEmpty() && QFileInfo::exists(m_datei)) {
        if (schuetze(m_datei))
            SetzeOffenMarke(m_datei, false);
        else
            nichtGeschuetzt(m_datei);
    } else if (!m_datei.isEmpty()) {
        SetzeOffenMarke(m_datei, false);
        if (m_modus >= 0)
            SetFileMode(m_datei, m_modus & 0700);
    }
    m_datei.clear();
    m_entschluesselt = false;
    return false;
}

void TdmWLQ::nichtGeschuetzt(const QString& file)
{
    // The marker stays with the plain file until it is protected: the next start protects
    // it before anything is asked, as after a crash.
    m_nichtGeschuetzt.insert(QFileInfo(file).absoluteFilePath());
    WriteProtokoll(QStringLiteral("Notendatei ") + file + QStringLiteral(" konnte nicht verschlüsselt werden!"));
}

bool TdmWLQ::schuetze(const QString& file)
{
    JournalAbschliessen(file); // nothing of a write stays plain beside the protected file
    if (!EncryptNotendatei(file))
        return false;
    m_nichtGeschuetzt.remove(QFileInfo(file).absoluteFilePath());
    // The protected file gets back the access rights it had before it was opened.
    if (m_modus >= 0)
        SetFileMode(file, m_modus & 0700); // never readable by others
    return true;
}

bool TdmWLQ::entschluesselungAbwarten()
{
    if (!m_datei.isEmpty() && !WarteAufEntschluesselung(m_datei))
        m_syncFehler = true;
    return !m_syncFehler;
}

bool TdmWLQ::OeffnenAbschliessen()
{
    if (!IsOpen())
        return false;
    if (entschluesselungAbwarten())
        return true;
    failOpen(); // the encrypted form is back already; nothing is left plain
    return false;
}

bool TdmWLQ::OpenDBRZT(const QString& file, bool abschliessen)
{
    // No exception leaves an opening: what fails is shown here, and the file this opening
    // decrypted is protected again.
    try {
        return oeffnen(file, abschliessen);
    } catch (const std::exception& e) {
        failOpen();
        ShowDBFehler(QStringLiteral("Fehler beim Öffnen der Notendatei ") + QuotedStr(file), e);
    } catch (...) {
        failOpen();
        ShowDBFehler(QStringLiteral("Fehler beim Öffnen der Notendatei ") + QuotedStr(file),
                     QStringLiteral("Unbekannter Fehler"));
    }
    return false;
}

bool TdmWLQ::oeffnen(const QString& file, bool abschliessen)
{
    if (conRZT.Connected())
        CloseDBRZT(false);
    RestoreTmpDatei(file); // a "_tmp" left by an interrupted run is the file itself
    if (InAnderemFensterGeoeffnet(file)) {
        // Another instance holds it (plain, locked): say so once and leave it alone.
        ShowMessageDlg(QStringLiteral("Die Notendatei %1 ist bereits in einem anderen Fenster des Programms geöffnet.")
                           .arg(QuotedStr(QFileInfo(file).fileName())),
                       mtError, mbOK);
        return false;
    }
    // A plain file whose protection failed in this run is ours, not left by an unexpected
    // end: it opens as it is, and closing protects it. So does one left plain that cannot
    // be protected now.
    bool klarZuSchuetzen = m_nichtGeschuetzt.contains(QFileInfo(file).absoluteFilePath()) && !IsPGPDatei(file);
    if (!klarZuSchuetzen && OffenMarkeVorhanden(file) && QFileInfo::exists(file) && !IsPGPDatei(file))
        klarZuSchuetzen = !SchuetzeVerlassenDatei(file);
    // Noted before the file lies plain on disk, removed once it is protected again: a marker
    // found with a plain file means the program ended without protecting it.
    SetzeOffenMarke(file, true);
    const bool geschuetzt = IsPGPDatei(file);
    m_modus = FileModeOf(file);
    bool entschluesselt = false;
    {
        // An end the system asks for while the decryption's error is on screen finishes the
        // program there: a file that never lay plain keeps no marker.
        const OffeneEingabe amEnde([file] {
            if (!klarAufDemDatentraeger(file))
                SetzeOffenMarke(file, false);
        });
        entschluesselt = DecryptNotendateiZumOeffnen(file);
    }
    if (!entschluesselt) {
        SetzeOffenMarke(file, false);
        return false;
    }
    m_datei = file;
    m_entschluesselt = geschuetzt || klarZuSchuetzen; // a failed opening protects either again
    m_syncFehler = false;
    // While open, the plain file is the teacher's alone (a decrypted one is made so).
    if (!geschuetzt && m_modus >= 0)
        SetFileMode(file, 0600);

    // Opening rolls back a journal left by a crash: that is a write too.
    if (jet::journalPending(QFile::encodeName(file).toStdString()) && !entschluesselungAbwarten())
        return failOpen();
    if (!OpenRZTDatenbank(file, conRZT)) {
        if (!entschluesselungAbwarten())
            return failOpen();
        CompactDatenbank(file, GetDBPasswoerter().aktuell); // throws: OpenDBRZT shows it
        if (!OpenRZTDatenbank(file, conRZT))
            return failOpen();
    }
    // No write reaches the file before its decrypted form is on disk: a power cut would
    // bring back the encrypted original without that write.
    conRZT.Db().file().setBeforeWrite([this] {
        if (!entschluesselungAbwarten())
            throw jet::JetError(jet::ErrorKind::Io, "the decrypted grade file did not reach the disk");
    });
    if (!leseTabellenBeimOeffnen())
        return failOpen();
    if (!GetdicJahrgaenge(WLQDat.dicJahrgaenge))
        return failOpen();
    return !abschliessen || OeffnenAbschliessen();
}

TSchliessErgebnis TdmWLQ::CloseDBRZT(bool check)
{
    if (!conRZT.Connected())
        return TSchliessErgebnis::Geschlossen;
    if (check && WLQDat.NotenCheck && !CheckFehlendeNoten())
        return TSchliessErgebnis::Abgelehnt;
    entschluesselungAbwarten(); // a failure put the encrypted form back already
    closeTables();
    conRZT.Close();
    const QString file = m_datei;
    m_datei.clear();
    m_entschluesselt = false;
    if (!file.isEmpty() && QFileInfo::exists(file) && !schuetze(file)) {
        // The protection step told the teacher why.
        nichtGeschuetzt(file);
        return TSchliessErgebnis::NichtGeschuetzt;
    }
    if (!file.isEmpty())
        SetzeOffenMarke(file, false);
    return TSchliessErgebnis::Geschlossen;
}

bool TdmWLQ::CheckFehlendeNoten()
{
    // Grades typed since the file was opened are written straight into the file, past this
    // table's rows as read at opening: read them again so the count is the file's. Should
    // that fail (the error is shown), the rows as read at opening are counted.
    TRZTQuery frisch;
    if (openTable(frisch, tbl::Leistungsdaten))
        tblLeistungsdaten = std::move(frisch);
    int n = 0;
    try {
        tblLeistungsdaten.rs.rewind();
        while (tblLeistungsdaten.rs.next())
            if (FeldText(tblLeistungsdaten.rs, "Zeigen") == QLatin1String("+")
                && FeldText(tblLeistungsdaten.rs, "NotenKrz").isEmpty())
                ++n;
    } catch (const std::exception& e) {
        // Nothing to count by: the question cannot be asked, closing goes on.
        ShowDBFehler(TabellenZugriffText(tbl::Leistungsdaten), e);
        return true;
    }
    if (n == 0)
        return true;
    const QString instruction = n == 1 ? QStringLiteral("Es fehlt noch insgesamt 1 Note!")
                                       : QStringLiteral("Es fehlen noch insgesamt %1 Noten!").arg(n);
    return ShowTaskMessageDlg(QStringLiteral("Notendatei schließen"), instruction,
                              QStringLiteral("Soll die Notendatei dennoch geschlossen werden?"), mtConfirmation,
                              MsgDlgButtons(mbYes) | mbNo | mbAbort)
           == mrYes;
}

bool TdmWLQ::RepariereDatei(const QString& file) { return RepairDatenbank(file, &conRZT, GetDBPasswoerter().alt); }

void TdmWLQ::InitDesign(int design) { ApplyDesign(design); }

} // namespace wlq
