#include "widgets/druckausgabe.h"

#include "shared/pdfdatei.h"

#include <QPaintEngine>
#include <QPdfWriter>
#include <QPrinter>

namespace wlq {

bool SchreibtPdfDatei(const QPrinter& printer)
{
    // While a preview is drawn the printer paints onto the preview's pictures (an engine of
    // type Picture); printing for real to a file it is Qt's PDF engine.
    const QPaintEngine* engine = printer.paintEngine();
    return printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty() && engine
        && engine->type() == QPaintEngine::Pdf;
}

QString DruckeAuf(QPrinter& printer, const std::function<QString(QPagedPaintDevice& device)>& paint)
{
    if (!SchreibtPdfDatei(printer))
        return paint(printer);
    return WritePdfFile(printer.outputFileName(), [&](QPdfWriter& pdf) {
        pdf.setPageLayout(printer.pageLayout());
        pdf.setResolution(printer.resolution());
        pdf.setTitle(printer.docName());
        if (!printer.creator().isEmpty())
            pdf.setCreator(printer.creator());
        pdf.setPdfVersion(printer.pdfVersion());
        return paint(pdf);
    });
}

} // namespace wlq
