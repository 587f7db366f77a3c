/*
 * A static table maps each window class or action name to the image names it uses, in that user's
 * numbering order. ImagesOf and ImageOf look a user up by exact name. AllImageNames merges every
 * line into one sorted list without repeats. CreateWindowImages builds a window's SvgImageList
 * from ImagesOf, so any name a window can use appears in this table.
 */
#include "widgets/imagenames.h"

#include "widgets/svgimagelist.h"

#include <QSet>

namespace wlq {

const std::vector<ImageUse>& ImageTable()
{
    // One line per window or action, in alphabetical order of the user.
    static const std::vector<ImageUse> table = {
        {"Action_AbschnittsangabenShow", {"Abschnitt"}},
        {"Action_AboutShow", {"Information"}},
        {"Action_Close", {"Beenden"}},
        {"Action_EingabeHilfe", {"Eingabehilfe"}},
        {"Action_FoerdermassnahmenEdit", {"Foerdern"}},
        {"Action_Formulardruck", {"Formulardruck"}},
        {"Action_KennwortEdit", {"Kennwort"}},
        {"Action_KeyTest", {"SchluesselTesten"}},
        {"Action_KlassenArbeitenEdit", {"Klassenleitung"}},
        {"Action_KlassenUebersichtZeigen", {"Klassenuebersicht"}},
        {"Action_LDEdit", {"Bearbeiten"}},
        {"Action_LDExport", {"Export"}},
        {"Action_LDFilterCreate", {"Filter"}},
        {"Action_LDFilterDelete", {"FilterLoeschen"}},
        {"Action_LDFilterLerngruppe", {"FilterGruppe"}},
        {"Action_LDImport", {"Import"}},
        {"Action_LDPrint", {"Drucken"}},
        {"Action_LDSortFachName", {"Sortieren"}},
        {"Action_LDSortKlasseFach", {"Sortieren"}},
        {"Action_LDSortKlasseName", {"Sortieren"}},
        {"Action_LDSortNameFach", {"Sortieren"}},
        {"Action_LDSpaltenWaehlen", {"Spalten"}},
        {"Action_ManualShow", {"Hilfe"}},
        {"Action_ModulUpdateCheck", {"Update"}},
        {"Action_NoteCopy", {"Kopieren"}},
        {"Action_NotenServerConnect", {"Server"}},
        {"Action_NotendateiDecrypt", {"Entschluesseln"}},
        {"Action_NotendateiDownload", {"Download"}},
        {"Action_NotendateiRestore", {"SicherungEinlesen"}},
        {"Action_NotendateiStore", {"SicherungErstellen"}},
        {"Action_NotendateiUpload", {"Upload"}},
        {"Action_PGPKeyGen", {"SchluesselErzeugen"}},
        {"Action_ProtFileDel", {"Loeschen"}},
        {"Action_ProtFileShow", {"Protokoll"}},
        {"Action_PubKeyUpload", {"SchluesselUpload"}},
        {"Action_RZTDateiClose", {"DateiSchliessen"}},
        {"Action_RZTDateiOpen", {"Oeffnen"}},
        {"Action_ShowUploadErgebnis", {"UploadErgebnis"}},
        {"Action_Verbindungstest", {"Verbindungstest"}},
        {"Action_WLQParaEdit", {"Einstellungen"}},
        {"Action_ZentralePruefungen", {"ZentralePruefung"}},
        {"Action_ZertifikatsdetailsZeigen", {"Zertifikat"}},
        {"TAbout", {"Abbrechen", "Update", "Information"}},
        {"TFAusWahl", {"Uebernehmen", "Abbrechen", "Export", "Filter", "FilterLoeschen", "Suchen"}},
        {"TFEditKaltorMemo", {"Abbrechen", "Speichern", "Uebernehmen"}},
        {"TFInitProcess", {"SchrittLaeuft", "SchrittOk", "SchrittFehler", "SchrittWarnung"}},
        {"TFKL", {"Bearbeiten", "Beenden", "Drucken", "Export"}},
        {"TFKlassenUebersicht", {"Export", "Drucken", "Beenden"}},
        {"TFKompetenzen", {"Speichern", "Abbrechen", "Drucken", "Export"}},
        {"TFLogFenster", {"Aktion", "AktionFehler", "ServerEmpfangen", "ServerGesendet", "Loeschen"}},
        {"TFSaveTo", {"Export", "Speichern", "Abbrechen"}},
        {"TFWLQPara", {"Speichern", "Abbrechen", "Hilfe"}},
        {"TFZP", {"Bearbeiten", "Information", "Drucken", "Export", "Beenden"}},
        {"TaskDialogWidget", {"MeldungInfo", "MeldungWarnung", "MeldungFehler", "MeldungFrage", "MeldungSchild"}},
        {"TfFM", {"Neu", "Bearbeiten", "Loeschen", "Update", "Abbrechen", "Speichern", "Beenden"}},
        {"TfLAPara", {"Abbrechen", "Hilfe", "Speichern", "Oeffnen", "Export"}},
        {"TfLoginDlg", {"Anmelden", "Abbrechen"}},
        {"TfPKG", {"SchluesselErzeugen", "Abbrechen"}},
        {"TfPasswortEdit", {"Speichern", "Abbrechen"}},
        {"TfReportVorschau", {"Drucken", "Speichern", "SeiteErste", "SeiteZurueck", "SeiteWeiter", "SeiteLetzte", "Abbrechen"}},
        {"TfSFTPCertDetails", {"Zertifikat", "Abbrechen"}},
        {"TfWLQExplorerDruck", {"Drucken", "Designer", "Neu", "Abbrechen", "Oeffnen"}},
        {"TfX509CertDetails", {"Zertifikat", "Abbrechen"}},
    };
    return table;
}

QStringList ImagesOf(const QString& user)
{
    // A linear scan with a case-sensitive comparison. The first matching line wins, so the
    // alphabetical order only helps readers.
    for (const ImageUse& u : ImageTable())
        if (user == QLatin1String(u.user)) {
            QStringList out;
            // The list keeps the table's order, so position i is the image the window numbers i.
            // For "TFKL", "Drucken" is at index 2.
            for (const char* image : u.images)
                out << QString::fromLatin1(image);
            return out;
        }
    return {};
}

QString ImageOf(const QString& user)
{
    // value(0) yields an empty string for an empty list. An unknown user gives '', and "TFKL"
    // gives "Bearbeiten".
    return ImagesOf(user).value(0);
}

QStringList AllImageNames()
{
    // The set removes repeats such as "Abbrechen" and "Sortieren", which appear under many users.
    QSet<QString> names;
    for (const ImageUse& u : ImageTable())
        for (const char* image : u.images)
            names.insert(QString::fromLatin1(image));
    QStringList out(names.begin(), names.end());
    // Sorting gives a fixed order, because a QSet iterates in no defined order.
    out.sort();
    return out;
}

SvgImageList* CreateWindowImages(QObject* window, const QString& user, const QSize& size)
{
    auto* list = new SvgImageList(window, size);
    // The object name is "img" + user, for example "imgTFKL".
    list->setObjectName(QStringLiteral("img") + user);
    // A user missing from the table hands addBuiltin an empty list.
    list->addBuiltin(ImagesOf(user));
    return list;
}

} // namespace wlq
