#pragma once
// The report designer's property list: the properties of what is marked on the canvas (the
// elements, else the band with its group, else the report's page) with an editor each: text,
// data field from the pipelines' fields, display format, font, size and style, alignment,
// place and size, stretching, border, colours, and for sub-reports their pipeline and its
// master. An edit is handed on as the attribute's file text once it is finished (Enter,
// leaving the editor, a click); the window checks it, and shows the stored value again when
// it was refused.
#include "core/report/designdokument.h"

#include <QHash>
#include <QScrollArea>

#include <functional>
#include <optional>

class QFormLayout;
class QLabel;

namespace wlq {

class DesignEigenschaften : public QScrollArea {
    Q_OBJECT
public:
    explicit DesignEigenschaften(QWidget* parent = nullptr);

    // Shows the properties of the elements (several: those they share, a value they do not
    // share empty), else of the band, else of the report.
    void zeige(const report::DesignDokument& doc, const report::SectionPfad& pfad,
               const QList<report::ElementOrt>& elemente, const std::optional<report::BandOrt>& band);

    // The editor of an attribute ("font", "x", "field", ...; group attributes as "group.field",
    // "group.newpage", "group.keep"); nullptr when not shown.
    QWidget* editor(const QString& key) const { return editoren_.value(key); }
    // The caption above the list ("Datenfeld", "2 Elemente", "Band „Detail“", "Bericht").
    QString ueberschrift() const;

    // The file choice of "Bild laden …"; tests replace it ('' cancels).
    using BildDateiWahl = std::function<QString(const QString& title, const QString& filter)>;
    static void setBildDateiWahl(BildDateiWahl wahl);

signals:
    void elementAendern(const QString& key, const QString& value);
    void bandAendern(const QString& key, const QString& value);
    void gruppeAendern(const QString& key, const QString& value);
    void berichtAendern(const QString& key, const QString& value);

private:
    enum class Ziel { Keins, Elemente, Band, Bericht };
    struct Zeile {
        QWidget* editor = nullptr;
        // Shows a value; `gemischt`: the marked elements do not share one.
        std::function<void(const QString& value, bool gemischt)> setzen;
    };
    void neu(Ziel ziel, const QString& titel);
    void zeile(const QString& key, const QString& label, Ziel ziel, const QString& value, bool gemischt,
               const QStringList& auswahl = {});
    void info(const QString& label, const QString& text);
    void emitFor(Ziel ziel, const QString& key, const QString& value);
    void bildLaden();

    QWidget* inhalt_ = nullptr;
    QFormLayout* form_ = nullptr;
    QLabel* titel_ = nullptr;
    QHash<QString, QWidget*> editoren_;
    QHash<QString, Zeile> zeilen_;
    QString form_schluessel_; // what the rows were built for; the same rows only get new values
    QList<report::PipelineInfo> pipelines_;
};

} // namespace wlq
