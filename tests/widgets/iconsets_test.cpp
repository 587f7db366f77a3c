// The icon sets of the Icons.db3 that the build makes: every image a window or an action
// uses is drawn in every set and renders; the three sets look clearly different; the drawings
// built into the program are the coloured set.
#include "core/config/icondb.h"
#include "core/services/dialogs.h"
#include "widgets/imagenames.h"
#include "widgets/svgimagelist.h"

#include "support/icondbfixture.h"

#include <QColor>
#include <QImage>
#include <QDir>
#include <QPainter>
#include <QSet>
#include <QSvgRenderer>
#include <gtest/gtest.h>

using namespace wlq;

namespace {

constexpr int kSets = 3;
const char* const kSetNames[kSets] = {"Farbig", "Office", "Monochrom"};

// Every set of the built database, by image name.
class IconSets : public wlqtest::BuiltIconDbTest {
protected:
    void SetUp() override
    {
        BuiltIconDbTest::SetUp();
        for (int set = 0; set < kSets; ++set) {
            ClearIconCollection();
            ASSERT_TRUE(GetslIconsFromDB(set)) << "set " << set;
            for (const QString& line : IconDat.slIcons) {
                const int sep = line.indexOf(FeldTrenner);
                ASSERT_GT(sep, 0);
                svg[set].insert(line.left(sep), line.mid(sep + FeldTrenner.size()));
            }
        }
    }

    static QImage render(const QString& svgText, int size = 32)
    {
        QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        QSvgRenderer r(svgText.toUtf8());
        QPainter p(&img);
        r.render(&p, QRectF(0, 0, size, size));
        return img;
    }

    QHash<QString, QString> svg[kSets];
};

} // namespace

TEST_F(IconSets, EveryImageOfEveryWindowAndActionIsDrawnInEverySet)
{
    const QStringList used = AllImageNames();
    ASSERT_GE(used.size(), 50);
    for (int set = 0; set < kSets; ++set) {
        SCOPED_TRACE(kSetNames[set]);
        for (const QString& name : used) {
            const QString text = svg[set].value(name);
            ASSERT_FALSE(text.isEmpty()) << name.toStdString() << " missing";
            QSvgRenderer r(text.toUtf8());
            EXPECT_TRUE(r.isValid()) << name.toStdString() << " does not render";
            // Drawn on the square grid of the sets, so it scales to 16, 24 and 32 pixels alike.
            EXPECT_EQ(r.viewBoxF(), QRectF(0, 0, 32, 32)) << name.toStdString();
            // Something is drawn: at least a tenth of the square is covered.
            const QImage img = render(text);
            int covered = 0;
            for (int y = 0; y < img.height(); ++y)
                for (int x = 0; x < img.width(); ++x)
                    covered += qAlpha(img.pixel(x, y)) > 128;
            EXPECT_GT(covered, 32 * 32 / 10) << name.toStdString();
        }
        // The sets hold the same drawings, and none that no window or action uses.
        QStringList names = svg[set].keys();
        names.sort();
        EXPECT_EQ(names, used);
    }
    // Each user names its images in a table line of its own.
    QSet<QString> users;
    for (const ImageUse& u : ImageTable()) {
        EXPECT_TRUE(!users.contains(QString::fromLatin1(u.user))) << u.user;
        users.insert(QString::fromLatin1(u.user));
        EXPECT_FALSE(u.images.empty()) << u.user;
    }
}

TEST_F(IconSets, TheThreeSetsLookClearlyDifferent)
{
    auto saturated = [](const QImage& img) {
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const QColor c = QColor::fromRgba(img.pixel(x, y));
                if (c.alpha() > 128 && c.hsvSaturation() > 60)
                    ++n;
            }
        return n;
    };
    auto differing = [](const QImage& a, const QImage& b) {
        int opaque = 0, differ = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x) {
                const QColor ca = QColor::fromRgba(a.pixel(x, y)), cb = QColor::fromRgba(b.pixel(x, y));
                if (ca.alpha() < 128 && cb.alpha() < 128)
                    continue;
                ++opaque;
                const int d = qAbs(ca.red() - cb.red()) + qAbs(ca.green() - cb.green()) + qAbs(ca.blue() - cb.blue())
                              + qAbs(ca.alpha() - cb.alpha());
                if (d > 60)
                    ++differ;
            }
        return opaque ? double(differ) / opaque : 0.0;
    };

    // A sheet of every drawing, one block of rows per set, to look at.
    const QStringList names = AllImageNames();
    const int cell = 40, perRow = 20;
    const int rowsPerSet = int((names.size() + perRow - 1) / perRow);
    QImage sheet(perRow * cell, kSets * (rowsPerSet * cell + cell / 2), QImage::Format_ARGB32_Premultiplied);
    sheet.fill(Qt::white);
    QPainter p(&sheet);
    int colouredSets0 = 0;
    for (int i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i].toStdString());
        QImage img[kSets];
        for (int set = 0; set < kSets; ++set) {
            img[set] = render(svg[set].value(names[i]));
            p.drawImage((i % perRow) * cell + 4, set * (rowsPerSet * cell + cell / 2) + (i / perRow) * cell + 4, img[set]);
        }
        // Monochrome is one grey: not a single coloured pixel.
        EXPECT_EQ(saturated(img[2]), 0);
        // Office is flat and light where the coloured set has gradients and dark outlines:
        // a good part of the drawing differs.
        EXPECT_GT(differing(img[0], img[1]), 0.12);
        EXPECT_GT(differing(img[0], img[2]), 0.12);
        if (saturated(img[0]) > 20)
            ++colouredSets0;
    }
    p.end();
    // The coloured set is coloured: nearly every drawing carries colour.
    EXPECT_GE(colouredSets0, names.size() * 9 / 10);
    QDir().mkpath(QStringLiteral(WLQ_PNG_DIR));
    EXPECT_TRUE(sheet.save(QStringLiteral(WLQ_PNG_DIR "/icon-sets.png")));
}

TEST_F(IconSets, TheDrawingsBuiltIntoTheProgramAreTheColouredSet)
{
    const QHash<QString, QString>& builtin = BuiltinIcons();
    QStringList names = builtin.keys();
    names.sort();
    QStringList set0 = svg[0].keys();
    set0.sort();
    EXPECT_EQ(names, set0);
    for (const QString& name : names)
        EXPECT_EQ(builtin.value(name), svg[0].value(name)) << name.toStdString();

    // A window's image list takes its names from the table and shows the coloured drawing.
    SvgImageList list(nullptr, QSize(32, 32));
    list.addBuiltin(ImagesOf(QStringLiteral("TFLogFenster")));
    EXPECT_EQ(list.names(), (QStringList{"Aktion", "AktionFehler", "ServerEmpfangen", "ServerGesendet", "Loeschen"}));
    EXPECT_FALSE(list.icon(QStringLiteral("Loeschen")).isNull());
    EXPECT_TRUE(ImagesOf(QStringLiteral("KeinFenster")).isEmpty());
}
