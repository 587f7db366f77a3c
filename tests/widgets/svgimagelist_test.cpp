// The icon sets on screen: the shipped database against the designed-in drawings, and the
// image list that gives bound actions and buttons their icons.
#include "core/config/icondb.h"
#include "support/icondbfixture.h"
#include "widgets/svgimagelist.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace wlq;
using namespace wlqtest;

namespace {

// The bare name is resolved against the program folder, whatever the current folder is;
// the build puts our own database there, with all three sets.
TEST_F(IconDbTest, ShippedDatabaseBesideTheProgramHasThreeSets)
{
    const QString old = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir));
    IconDat.DBFN = QStringLiteral("nirgends/Icons.db3");
    const bool found = CheckIconsDBPath(IconDat);
    QDir::setCurrent(old);
    ASSERT_TRUE(found) << IconDat.DBFN.toStdString();
    EXPECT_EQ(IconDat.DBFN, QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Icons.db3")));
    EXPECT_EQ(IconDat.DBFN, QDir(QStringLiteral(WLQ_BIN_DIR)).filePath(QStringLiteral("Icons.db3")));

    const QStringList needed = BuiltinIcons().keys();
    for (int set = 0; set <= 2; ++set) {
        ASSERT_TRUE(GetslIconsFromDB(set)) << set;
        for (const QString& name : needed) {
            const QString svg = GetIconSVG(name);
            EXPECT_FALSE(RenderSvg(svg, QSize(16, 16)).isNull()) << set << " " << name.toStdString();
        }
    }
    EXPECT_NE(GetIconSVG(QStringLiteral("SchrittOk")), BuiltinIcons().value(QStringLiteral("SchrittOk")));
}

TEST_F(IconDbTest, ImageListRebuildsBoundActionsAndButtons)
{
    SvgImageList list;
    list.setSvg(QStringLiteral("Speichern"), QString::fromLatin1(kRed));
    QAction action;
    QToolButton button;
    list.bind(&action, QStringLiteral("Speichern"));
    list.bind(&button, QStringLiteral("Speichern"));
    EXPECT_EQ(centre(action.icon()), qRgb(255, 0, 0));
    int changed = 0;
    QObject::connect(&list, &SvgImageList::imagesChanged, [&] { ++changed; });
    list.setSvg(QStringLiteral("Speichern"), QString::fromLatin1(kBlue));
    list.rebuild();
    EXPECT_EQ(centre(action.icon()), qRgb(0, 0, 255));
    EXPECT_EQ(centre(button.icon()), qRgb(0, 0, 255));
    EXPECT_EQ(changed, 1);
}

} // namespace
