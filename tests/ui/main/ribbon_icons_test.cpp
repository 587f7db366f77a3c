// The ribbon's icons: every action has its drawing, every ribbon button shows it large above
// its caption, and the icon set chosen in the settings reaches every button (a picture of
// the ribbon's pages per set in build/png).
#include "core/config/icondb.h"
#include "core/config/keyconfig.h"
#include "core/services/dialogs.h"
#include "core/state/wlqdat.h"
#include "ui/main/actions.h"
#include "ui/main/mainwindow.h"
#include "ui/main/ribbon.h"
#include "widgets/imagenames.h"
#include "widgets/styling.h"
#include "widgets/svgimagelist.h"

#include "support/icondbfixture.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QSet>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

using namespace wlq;

class RibbonIcons : public wlqtest::BuiltIconDbTest {
protected:
    void SetUp() override
    {
        SetActiveKeyConfig(BuiltinKeyConfig());
        InitSchluessel();
        BuiltIconDbTest::SetUp();
    }
    void TearDown() override
    {
        BuiltIconDbTest::TearDown();
        ResetActiveKeyConfig();
    }
    static QImage image(const QIcon& icon) { return icon.pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32); }
};

} // namespace

TEST_F(RibbonIcons, EveryActionHasItsImage)
{
    QSet<QString> actions;
    for (const ActionDef& def : ActionTable()) {
        actions.insert(QString::fromLatin1(def.name));
        EXPECT_FALSE(ImageOf(QString::fromLatin1(def.name)).isEmpty()) << def.name;
    }
    // No line of the image table names an action that does not exist.
    for (const ImageUse& u : ImageTable())
        if (QString::fromLatin1(u.user).startsWith(QStringLiteral("Action_"))) {
            EXPECT_TRUE(actions.contains(QString::fromLatin1(u.user))) << u.user;
        }
}

TEST_F(RibbonIcons, ButtonsShowTheChosenSetLargeAboveTheCaption)
{
    TFWLQ w(false);
    // Enabled, so the picture shows the drawings as a teacher sees them once signed on.
    for (QAction* a : w.actions()->all())
        a->setEnabled(true);
    w.atpSteuerung->show();
    w.pcWLQ->show();
    w.show();
    Ribbon* ribbon = w.atpSteuerung;
    QImage previous;
    const char* setNames[] = {"farbig", "office", "monochrom"};
    for (int set = 0; set < 3; ++set) {
        SCOPED_TRACE(setNames[set]);
        WLQDat.IconSet = set;
        StyleForm(&w, true); // the main window reloads its icons
        ASSERT_EQ(IconDat.ColID, set);

        int buttons = 0;
        QList<QImage> pages;
        for (int p = 0; p < ribbon->count(); ++p) {
            ribbon->setPageVisible(p, true);
            ribbon->setCurrentIndex(p);
            for (RibbonGroup* g : ribbon->page(p)->groups())
                for (QToolButton* b : g->buttons()) {
                    ++buttons;
                    const QString action = b->objectName().mid(4); // "btn_" + action
                    SCOPED_TRACE(action.toStdString());
                    EXPECT_EQ(b->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
                    EXPECT_EQ(b->iconSize(), QSize(32, 32));
                    const QString svg = GetIconSVG(ImageOf(action));
                    ASSERT_FALSE(svg.isEmpty());
                    // The button shows this set's drawing.
                    EXPECT_EQ(image(b->icon()), RenderSvg(svg, QSize(32, 32)).toImage().convertToFormat(QImage::Format_ARGB32));
                    // Its caption has room below the icon (the never shown key group aside).
                    if (b->isVisibleTo(ribbon)) {
                        EXPECT_GE(b->height(), 32 + b->fontMetrics().height());
                    }
                }
            QApplication::processEvents();
            pages << ribbon->grab().toImage();
        }
        EXPECT_GE(buttons, 30);

        // One picture per set: the five pages one below the other.
        int width = 0, height = 0;
        for (const QImage& img : pages) {
            width = qMax(width, img.width());
            height += img.height();
        }
        QImage sheet(width, height, QImage::Format_ARGB32);
        sheet.fill(Qt::white);
        QPainter painter(&sheet);
        int y = 0;
        for (const QImage& img : pages) {
            painter.drawImage(0, y, img);
            y += img.height();
        }
        painter.end();
        QDir().mkpath(QStringLiteral(WLQ_PNG_DIR));
        EXPECT_TRUE(sheet.save(QStringLiteral(WLQ_PNG_DIR "/ribbon-") + QString::fromLatin1(setNames[set]) +
                               QStringLiteral(".png")));
        // Each set looks different on screen.
        EXPECT_NE(sheet, previous);
        previous = sheet;
    }
}
