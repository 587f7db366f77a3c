// The images of the windows besides the main window: each takes its names from the image
// table, every button bound to an image shows one, and the chosen icon set replaces them.
#include "core/config/icondb.h"
#include "core/services/dialogs.h"
#include "core/state/wlqdat.h"
#include "ui/dialogs/auswahl.h"
#include "ui/dialogs/saveto.h"
#include "ui/remarks/kaltormemo.h"
#include "ui/remarks/kompetenzen.h"
#include "ui/reports/explorerdruck.h"
#include "ui/reports/reportvorschau.h"
#include "widgets/imagenames.h"
#include "widgets/initprocess.h"
#include "widgets/logindialog.h"
#include "widgets/logwindow.h"
#include "widgets/passwortdialog.h"
#include "widgets/styling.h"
#include "widgets/svgimagelist.h"
#include "widgets/taskdialogwidget.h"

#include "support/icondbfixture.h"
#include "support/png.h"

#include <QAbstractButton>
#include <QAction>
#include <QLabel>
#include <QSet>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

using namespace wlq;

class WindowImages : public wlqtest::BuiltIconDbTest {
protected:
    static QImage image(const QIcon& icon) { return icon.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32); }
};

} // namespace

TEST_F(WindowImages, EveryWindowShowsTheImagesOfTheTableInTheChosenSet)
{
    const QStringList known = AllImageNames();
    const struct {
        const char* user;
        std::function<QWidget*()> make;
    } windows[] = {
        {"TFLogFenster", [] { return new TFLogFenster; }},
        {"TFInitProcess", [] { return new TFInitProcess; }},
        {"TFAusWahl", [] { return new TFAusWahl; }},
        {"TFSaveTo", [] { return new TFSaveTo; }},
        {"TFEditKaltorMemo", [] { return new TFEditKaltorMemo; }},
        {"TFKompetenzen", [] { return new TFKompetenzen; }},
        {"TfLoginDlg", [] { return new TfLoginDlg(nullptr); }},
        {"TfPasswortEdit", [] { return new TfPasswortEdit; }},
        {"TfWLQExplorerDruck", [] { return new TfWLQExplorerDruck(true); }},
        {"TfReportVorschau", [] { return new TfReportVorschau(report::Document(), nullptr); }},
    };
    for (const auto& w : windows) {
        SCOPED_TRACE(w.user);
        std::unique_ptr<QWidget> window(w.make());
        const QList<SvgImageList*> lists = window->findChildren<SvgImageList*>();
        ASSERT_EQ(lists.size(), 1);
        EXPECT_EQ(lists[0]->names(), ImagesOf(QString::fromLatin1(w.user)));
        for (const QString& name : lists[0]->names())
            EXPECT_TRUE(known.contains(name)) << name.toStdString();

        // Buttons and actions with an image show the coloured set as designed, and the
        // monochrome set once the window is styled with it (Qt's own buttons, "qt_...",
        // keep the style's icons).
        QHash<QObject*, QImage> designed;
        auto iconOf = [](QObject* o) {
            if (auto* b = qobject_cast<QAbstractButton*>(o))
                return b->icon();
            return qobject_cast<QAction*>(o)->icon();
        };
        QList<QObject*> shown;
        for (QAbstractButton* b : window->findChildren<QAbstractButton*>())
            if (!b->objectName().startsWith(QStringLiteral("qt_")))
                shown << b;
        for (QAction* a : window->findChildren<QAction*>())
            shown << a;
        for (QObject* o : shown)
            if (!iconOf(o).isNull())
                designed.insert(o, image(iconOf(o)));
        if (QString::fromLatin1(w.user) != QStringLiteral("TFInitProcess")) { // images in its grid only
            EXPECT_GE(designed.size(), 2);
        }
        // An image never takes the place of a caption (the pick list's bar alone is designed
        // as images with hints, and browse buttons "…" show their image alone).
        if (QString::fromLatin1(w.user) != QStringLiteral("TFAusWahl"))
            for (QToolButton* b : window->findChildren<QToolButton*>())
                if (!b->text().isEmpty() && b->text() != QStringLiteral("…") && !b->icon().isNull()) {
                    EXPECT_NE(b->toolButtonStyle(), Qt::ToolButtonIconOnly) << b->text().toStdString();
                }
        WLQDat.IconSet = 2;
        StyleForm(window.get(), false);
        for (auto it = designed.cbegin(); it != designed.cend(); ++it)
            EXPECT_NE(image(iconOf(it.key())), it.value()) << it.key()->objectName().toStdString();
        wlqtest::savePng(window.get(), QStringLiteral("bilder-") + QString::fromLatin1(w.user) + QStringLiteral("-monochrom"));
        WLQDat.IconSet = 0;
    }
}

TEST_F(WindowImages, MessagesShowTheirImageOfTheSetHeldAndNeverReadTheDatabase)
{
    const struct {
        TaskDialogIcon icon;
        const char* image;
    } kinds[] = {{tiInformation, "MeldungInfo"},
                 {tiWarning, "MeldungWarnung"},
                 {tiError, "MeldungFehler"},
                 {tiQuestion, "MeldungFrage"},
                 {tiShield, "MeldungSchild"}};
    auto shownImage = [](TaskDialogIcon icon) {
        TaskDialog d;
        d.instruction = QStringLiteral("Hinweis");
        d.icon = icon;
        TaskDialogWidget w(d);
        for (QLabel* l : w.findChildren<QLabel*>())
            if (!l->pixmap().isNull())
                return l->pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
        return QImage();
    };
    const QStringList table = ImagesOf(QStringLiteral("TaskDialogWidget"));
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.image);
        EXPECT_TRUE(table.contains(QString::fromLatin1(k.image)));
        // Set 2 chosen but not loaded: the designed drawing, and the database stays closed.
        WLQDat.IconSet = 2;
        ClearIconCollection();
        const QImage designed = shownImage(k.icon);
        ASSERT_FALSE(designed.isNull());
        const QIcon drawn(RenderSvg(BuiltinIcons().value(QString::fromLatin1(k.image)), QSize(32, 32), 2.0));
        EXPECT_EQ(designed, drawn.pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32));
        EXPECT_EQ(IconDat.ColID, -1);
        // Once the set is held, messages show it.
        ASSERT_TRUE(GetslIconsFromDB(2));
        EXPECT_NE(shownImage(k.icon), designed);
    }
    TaskDialog blank;
    blank.instruction = QStringLiteral("ohne Bild");
    TaskDialogWidget w(blank);
    for (QLabel* l : w.findChildren<QLabel*>())
        EXPECT_TRUE(l->pixmap().isNull());
}
