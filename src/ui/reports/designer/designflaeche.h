#pragma once
// The report designer's page canvas: the bands of one section of the layout stacked as they
// print, each on white paper in millimetres with its grid and, below it, a bar with the
// band's name that changes its height when dragged; the elements drawn as the engine draws
// them; rulers in millimetres at the top and the left (the left one counts from each band's
// top). Elements are selected (also several, with Ctrl or Shift, or with a frame drawn
// around them), moved and resized with the mouse (on the grid when it is on) and the
// keyboard (arrows move, Shift+arrows resize, Ctrl+arrows in steps of 0.1 mm, Del deletes,
// Esc clears the selection). Every change goes to the document as one step.
#include "core/report/designdokument.h"

#include <QAbstractScrollArea>
#include <QDateTime>
#include <QPointer>

#include <optional>

namespace wlq {

class DesignLineal;

class DesignFlaeche : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit DesignFlaeche(QWidget* parent = nullptr);

    // The document and the section shown (a path that no longer exists shows the report's).
    void setDokument(report::DesignDokument* doc);
    void setSection(const report::SectionPfad& pfad);
    const report::SectionPfad& section() const { return pfad_; }

    // Grid step in millimetres, whether it is drawn and whether moves and sizes snap to it.
    void setRaster(double mm, bool anzeigen, bool ausrichten);
    double raster() const { return raster_; }
    // Percent of the real size (25 to 400).
    void setZoom(int percent);
    int zoom() const { return zoom_; }
    double pxPerMm() const;

    // Selection: elements of the section shown, or one band (its bar was clicked).
    const QList<report::ElementOrt>& auswahl() const { return auswahl_; }
    std::optional<report::BandOrt> markiertesBand() const { return band_; }
    void setAuswahl(const QList<report::ElementOrt>& elemente);
    void setMarkiertesBand(const std::optional<report::BandOrt>& band);
    void alleMarkieren();
    // The band new elements go to: the marked band, else that of the first marked element,
    // else the detail band.
    report::BandOrt zielBand() const;

    // Insert mode: the next click into a band asks for an element there (einfuegen) instead
    // of selecting.
    void setEinfuegemodus(bool on);
    bool einfuegemodus() const { return einfuegen_; }

    // Call after every change of the document: drops places that no longer exist, lays the
    // bands out again and repaints.
    void aktualisieren();

    // Geometry for tests and the window: the viewport point of a millimetre point of a band
    // (of the section shown), and the band and millimetre point under a viewport point.
    QPoint viewPunkt(const report::BandOrt& band, const QPointF& mm) const;
    std::optional<report::BandOrt> bandBei(const QPoint& viewPos, QPointF* mm = nullptr) const;
    // The viewport point of the middle of a band's bar (to drag it in tests).
    QPoint bandLeiste(const report::BandOrt& band) const;

    // The mime type of a dragged data field; its data are "Pipeline.Field" in UTF-8.
    static QString feldMimeTyp();

signals:
    void auswahlGeaendert();
    // The document was changed (after the change; the window refreshes).
    void geaendert();
    // A change was refused; the window shows the reason.
    void fehler(const QString& text);
    // A click in insert mode, or a field dropped from the field list.
    void einfuegen(const report::BandOrt& band, const QPointF& mm);
    void feldAbgelegt(const report::BandOrt& band, const QPointF& mm, const QString& feld);
    // A sub-report was double-clicked: show its section.
    void unterberichtOeffnen(const report::SectionPfad& pfad);
    // Where the mouse is, in millimetres of a band ('' outside the bands).
    void position(const QString& text);

protected:
    void paintEvent(QPaintEvent* ev) override;
    void resizeEvent(QResizeEvent* ev) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* ev) override;
    void mouseMoveEvent(QMouseEvent* ev) override;
    void mouseReleaseEvent(QMouseEvent* ev) override;
    void mouseDoubleClickEvent(QMouseEvent* ev) override;
    void keyPressEvent(QKeyEvent* ev) override;
    void dragEnterEvent(QDragEnterEvent* ev) override;
    void dragMoveEvent(QDragMoveEvent* ev) override;
    void dropEvent(QDropEvent* ev) override;

private:
    friend class DesignLineal;
    struct BandLage {
        report::BandOrt ort;
        double top = 0;    // pixels in the content
        double height = 0; // pixels of the band's paper
    };
    enum class Ziehen { Nichts, Verschieben, Groesse, Bandhoehe, Rahmen };
    // Handles of a marked element: 0..7 clockwise from the top-left corner.
    int griffBei(const QPointF& content, report::ElementOrt* ort) const;
    std::optional<report::ElementOrt> elementBei(const QPointF& content) const;
    QRectF elementRect(const report::ElementOrt& ort, const report::Element& e) const; // content pixels
    QRectF bandRect(const BandLage& b) const;
    QRectF leisteRect(const BandLage& b) const;
    const BandLage* lage(const report::BandOrt& ort) const;
    QPointF content(const QPoint& viewPos) const;
    QPointF mmIn(const BandLage& b, const QPointF& content) const;
    double snap(double mm) const;
    const report::Section* abschnitt() const;
    void layoutBands();
    void updateScrollBars();
    void emitPosition(const QPoint& viewPos);
    // The element as drawn during a drag (moved or resized), in millimetres.
    report::Element vorschau(const report::ElementOrt& ort, const report::Element& e) const;
    void moveByKeys(double dx, double dy);
    void resizeByKeys(double dw, double dh);

    report::DesignDokument* doc_ = nullptr;
    report::SectionPfad pfad_;
    QList<BandLage> bands_;
    double contentWidth_ = 0, contentHeight_ = 0;
    double raster_ = 2.5;
    bool rasterAnzeigen_ = true;
    bool rasterAusrichten_ = true;
    int zoom_ = 100;
    QList<report::ElementOrt> auswahl_;
    std::optional<report::BandOrt> band_;
    bool einfuegen_ = false;
    QDateTime jetzt_;

    Ziehen ziehen_ = Ziehen::Nichts;
    QPoint druckPunkt_;          // viewport
    QPointF druckContent_;       // content pixels at the press
    report::ElementOrt griffElement_;
    int griff_ = -1;
    report::BandOrt ziehBand_;
    double bandHoehe_ = 0;       // during a band drag, millimetres
    QPointF verschiebung_;       // during a move, millimetres (already limited)
    QRectF groesse_;             // during a resize, millimetres
    QRectF rahmen_;              // during a selection frame, content pixels
    bool gezogen_ = false;       // the mouse moved far enough to count as a drag

    DesignLineal* linealOben_;
    DesignLineal* linealLinks_;
};

} // namespace wlq
