/*
 * Saves pictures and per-case folders for tests, below the build tree or below WLQ_TEST_OUT, and
 * reads printed PDFs through the pdftoppm and pdftotext tools started as child processes. The
 * widget savers show the widget and let pending events run before grabbing it. savePngWithPopups
 * paints the visible tool-tip windows onto that grab at their offset on the screen.
 * pdfUeberstehendeWoerter splits pdftotext's -bbox HTML by page and checks every word's box
 * against the page's first word and against every other word. freshDir names its folder after the
 * running gtest case.
 */
#include "support/png.h"
#include "support/pdfwoerter.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QWidget>
#include <gtest/gtest.h>

#include <algorithm>

namespace wlqtest {

namespace {

// Where pictures and per-case folders go: build/png and build/tmp, or below the folder named
// by WLQ_TEST_OUT (the whole-suite runs of ctest, which run beside the single cases).
QString outDir(const char* sub, const QString& standard)
{
    // An unset or empty WLQ_TEST_OUT keeps the build folder's default; with WLQ_TEST_OUT=/x,
    // pictures go to /x/png and freshDir's folders to /x/tmp.
    const QString root = qEnvironmentVariable("WLQ_TEST_OUT");
    return root.isEmpty() ? standard : root + QLatin1Char('/') + QLatin1String(sub);
}

QString pngDir() { return outDir("png", QStringLiteral(WLQ_PNG_DIR)); }

} // namespace

QString savePng(QWidget* widget, const QString& name)
{
    if (!widget)
        return {};
    // grab() and save() make no folders, so the folder is made first; mkpath also succeeds when it
    // already exists.
    QDir().mkpath(pngDir());
    if (!widget->isVisible())
        widget->show();
    // Lets the show and the resulting layout and paint events run, so the grab sees the finished
    // widget rather than an unpainted one.
    QApplication::processEvents();
    const QString path = pngDir() + QLatin1Char('/') + name + QStringLiteral(".png");
    return widget->grab().save(path, "PNG") ? path : QString();
}

QString saveImagePng(const QImage& image, const QString& name)
{
    QDir().mkpath(QStringLiteral(WLQ_PNG_DIR));
    const QString path = QStringLiteral(WLQ_PNG_DIR) + QLatin1Char('/') + name + QStringLiteral(".png");
    return image.save(path, "PNG") ? path : QString();
}

QString savePngWithPopups(QWidget* widget, const QString& name)
{
    if (!widget)
        return {};
    QDir().mkpath(pngDir());
    if (!widget->isVisible())
        widget->show();
    QApplication::processEvents();
    QPixmap pic = widget->grab();
    QPainter p(&pic);
    // Takes only visible top-level windows of type ToolTip, other than the widget's own window.
    // The mask strips the extra flags, so a tool tip with further hints still matches, and each
    // tip is drawn at its global position mapped into the widget.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible() && top != widget->window() && (top->windowFlags() & Qt::WindowType_Mask) == Qt::ToolTip)
            p.drawPixmap(widget->mapFromGlobal(top->mapToGlobal(QPoint(0, 0))), top->grab());
    // Painting ends before the pixmap is saved.
    p.end();
    const QString path = pngDir() + QLatin1Char('/') + name + QStringLiteral(".png");
    return pic.save(path, "PNG") ? path : QString();
}

QString pdfPagePng(const QString& pdf, int page, const QString& name)
{
    QDir().mkpath(pngDir());
    const QString base = pngDir() + QLatin1Char('/') + name;
    QProcess p;
    // -f and -l with the same number draw just that page, and -singlefile drops the page number
    // pdftoppm would add to the name, so the file is exactly base.png.
    p.start(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("80"),
                                         QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                                         QString::number(page), QStringLiteral("-singlefile"), pdf, base});
    // A missing program never starts, so waitForFinished returns false. A non-zero exit code also
    // counts as failure; the wait lasts up to 60 s.
    const bool ok = p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    EXPECT_TRUE(ok) << "pdftoppm failed or is missing: " << p.readAllStandardError().toStdString();
    const QString path = base + QStringLiteral(".png");
    // Empty when the tool failed or wrote no file.
    return ok && QFile::exists(path) ? path : QString();
}

QStringList pdfUeberstehendeWoerter(const QString& pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    const bool ok = p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    EXPECT_TRUE(ok) << "pdftotext failed or is missing";
    const QString html = QString::fromUtf8(p.readAllStandardOutput());
    struct Wort {
        double x0, y0, x1, y1;
        QString text;
    };
    static const QRegularExpression wortRe(QStringLiteral(
        "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>"));
    QStringList out;
    // Splitting at "<page " leaves the text before the first page at index 0, so the loop starts
    // at 1 and n is the page number.
    const QStringList seiten = html.split(QStringLiteral("<page "));
    for (qsizetype n = 1; n < seiten.size(); ++n) {
        QList<Wort> woerter;
        // Each match gives xMin, yMin, xMax, yMax and the word's text as it stands between the
        // tags, HTML entities included.
        for (auto it = wortRe.globalMatch(seiten[n]); it.hasNext();) {
            const auto m = it.next();
            woerter.append({m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3).toDouble(),
                            m.captured(4).toDouble(), m.captured(5)});
        }
        // A page without words is skipped, since first() below needs one.
        if (woerter.isEmpty())
            continue;
        // The page's title stands at the table's left edge: nothing is left of it.
        const double links = woerter.first().x0;
        for (qsizetype i = 0; i < woerter.size(); ++i) {
            const Wort& a = woerter[i];
            // A tolerance of 0.5 keeps rounding from flagging words that start at the same edge as
            // the first word.
            bool steht = a.x0 < links - 0.5;
            // Stops at the first word found to overlap, so each word is reported at most once.
            for (qsizetype j = 0; j < woerter.size() && !steht; ++j) {
                const Wort& b = woerter[j];
                const double hoch = std::min(a.y1, b.y1) - std::max(a.y0, b.y0);
                const double breit = std::min(a.x1, b.x1) - std::max(a.x0, b.x0);
                // Two words overlap when they share more than half the smaller height, which puts
                // them on one line, and more than 0.2 of width. E.g. y 10..20 and 12..22 share 8 >
                // 5, and x 50..80 and 79..90 share 1 > 0.2; since every word is checked against
                // all others, both are reported.
                steht = j != i && hoch > 0.5 * std::min(a.y1 - a.y0, b.y1 - b.y0) && breit > 0.2;
            }
            if (steht)
                out << QStringLiteral("page %1: %2").arg(n).arg(a.text);
        }
    }
    return out;
}

QString freshDir(const QString& name)
{
    // ctest runs test cases in parallel processes: a folder per running test case keeps
    // one case from wiping the files of another that asked for the same name.
    QString owner = QStringLiteral("_");
    // Outside a running test there is no current test info, and the folder is "_".
    if (const auto* info = ::testing::UnitTest::GetInstance()->current_test_info())
        owner = QString::fromLatin1(info->test_suite_name()) + QLatin1Char('.') + QString::fromLatin1(info->name());
    // A '/' in a parametrised test's name would open a further folder level, so it becomes '_'.
    owner.replace(QLatin1Char('/'), QLatin1Char('_'));
    const QString path = outDir("tmp", QStringLiteral(WLQ_BINARY_DIR "/tmp")) + QLatin1Char('/') + owner + QLatin1Char('/') + name;
    // Clears whatever an earlier run of the same case left there.
    QDir(path).removeRecursively();
    QDir().mkpath(path);
    return path;
}

} // namespace wlqtest
