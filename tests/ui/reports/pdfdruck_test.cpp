// Printing into a PDF file through the print dialog ("In PDF-Datei drucken"): from the print
// preview of a grid window ("Schnelldruck" and every grid's "Drucken") and from the report
// preview's "Drucken". Over an existing PDF on a full disk (a filled tmpfs; an injected
// ENOSPC without root) the old file stays as it was, byte for byte and the same file, the
// teacher is told which file could not be written and why, and nothing is left beside it;
// with room again the new file replaces the old one whole and is the teacher's alone (0600),
// though the old one was 0644.
#include "core/report/engine.h"
#include "support/configfixture.h"
#include "support/enterfueralles.h"
#include "support/testdir.h"
#include "support/vollerordner.h"
#include "ui/reports/reportvorschau.h"
#include "widgets/grid/grid.h"

#include <QApplication>
#include <QFile>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QScopeGuard>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>

using namespace wlq;

namespace {

struct Datei {
    qint64 inode = -1;
    int modus = -1;
};

Datei statOf(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return {qint64(st.st_ino), int(st.st_mode & 07777)};
}

QString pdfText(const QString& pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return QStringLiteral("<pdftotext failed>");
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The grid's preview as the teacher prints from it: the print dialog set the preview's
// printer to a PDF file, then the preview prints and closes.
void schnelldruck(const QString& pdf)
{
    Grid grid;
    grid.clear(0, 2);
    grid.setTitles({QStringLiteral("Name"), QStringLiteral("Note")});
    grid.appendRow({QStringLiteral("Müller, Jürgen"), QStringLiteral("2")});
    grid.appendRow({QStringLiteral("Öztürk, Ayşe"), QStringLiteral("1")});
    int gedruckt = 0;
    std::function<void(int)> warte = [&](int versuch) {
        QTimer::singleShot(10, [&, versuch] {
            auto* dlg = qobject_cast<QPrintPreviewDialog*>(QApplication::activeModalWidget());
            if (!dlg) {
                if (versuch < 1000)
                    warte(versuch + 1);
                return;
            }
            dlg->printer()->setOutputFormat(QPrinter::PdfFormat);
            dlg->printer()->setOutputFileName(pdf);
            if (auto* seiten = dlg->findChild<QPrintPreviewWidget*>()) {
                seiten->print();
                ++gedruckt;
            }
            dlg->accept();
        });
    };
    warte(0);
    grid.printPreview(QStringLiteral("Notenliste 5a"));
    EXPECT_EQ(gedruckt, 1) << "the preview printed";
}

// The report preview's "Drucken", the print dialog answered with a PDF file.
void reportDrucken(const QString& pdf)
{
    report::Document doc;
    doc.title = QStringLiteral("Notenliste 5a");
    doc.pages.resize(2);
    report::DrawItem zeile;
    zeile.box = QRectF(20, 20, 150, 8);
    zeile.text = QStringLiteral("Müller, Jürgen: 2");
    doc.pages[0].items << zeile;
    zeile.text = QStringLiteral("Öztürk, Ayşe: 1");
    doc.pages[1].items << zeile;
    TfReportVorschau::setPrinterHook([pdf](QPrinter& p) {
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setOutputFileName(pdf);
        return true;
    });
    const auto zurueck = qScopeGuard([] { TfReportVorschau::setPrinterHook({}); });
    TfReportVorschau vorschau(doc, nullptr);
    vorschau.print();
}

struct Weg {
    const char* name;
    void (*drucke)(const QString& pdf);
    QString fehler; // what the message starts with
};
void PrintTo(const Weg& w, std::ostream* os) { *os << w.name; }

class PdfDruck : public ::testing::TestWithParam<Weg> {
protected:
    void SetUp() override { vorher = ::umask(022); }
    void TearDown() override { ::umask(vorher); }
    mode_t vorher = 0;
};

TEST_P(PdfDruck, AFullDiskKeepsTheOldFileAndTheNewOneIsWholeAndPrivate)
{
    wlqtest::VollerOrdner voll(wlqtest::caseDir() + QStringLiteral("/voll"));
    const QString pdf = voll.path() + QStringLiteral("/Notenliste.pdf");
    // The list printed last week: a PDF of some size, readable by others.
    QByteArray alt = "%PDF-1.4\n% die Liste von gestern\n";
    alt += QByteArray(40000, 'x') + "\n%%EOF\n";
    {
        QFile f(pdf);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(alt), alt.size());
    }
    const Datei vorher = statOf(pdf);
    ASSERT_EQ(vorher.modus, 0644);

    ASSERT_TRUE(voll.fuellen());
    {
        wlqtest::EnterFuerAlles enter;
        GetParam().drucke(pdf);
        EXPECT_EQ(enter.gezeigt, QStringList{GetParam().fehler + QStringLiteral("Die Datei ") + pdf
                                             + QStringLiteral(" kann nicht geschrieben werden: Schreibfehler "
                                                              "(Datenträger voll?)|")});
    }
    EXPECT_EQ(wlqtest::readBytes(pdf), alt) << "the old file is whole";
    EXPECT_EQ(statOf(pdf).inode, vorher.inode) << "and the same file";
    EXPECT_EQ(statOf(pdf).modus, 0644);
    EXPECT_EQ(voll.dateien(), QStringList{QStringLiteral("Notenliste.pdf")}) << "nothing left beside it";
    voll.leeren();

    {
        wlqtest::EnterFuerAlles enter;
        GetParam().drucke(pdf);
        EXPECT_EQ(enter.gezeigt, QStringList());
    }
    const Datei nachher = statOf(pdf);
    EXPECT_NE(nachher.inode, vorher.inode) << "a new file replaced the old one";
    EXPECT_EQ(nachher.modus, 0600);
    EXPECT_EQ(voll.dateien(), QStringList{QStringLiteral("Notenliste.pdf")});
    const QString text = pdfText(pdf);
    EXPECT_TRUE(text.contains(QStringLiteral("Müller, Jürgen"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Öztürk, Ayşe"))) << text.toStdString();
}

INSTANTIATE_TEST_SUITE_P(, PdfDruck,
                         ::testing::Values(Weg{"Schnelldruck", &schnelldruck, QString()},
                                           Weg{"Report", &reportDrucken,
                                               QStringLiteral("Der Report konnte nicht gedruckt werden: ")}),
                         [](const ::testing::TestParamInfo<Weg>& i) { return std::string(i.param.name); });

} // namespace
