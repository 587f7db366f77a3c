// The two templates the program brings: valid layouts on the form pipelines, written into the
// templates folder only where they are missing.
#include "core/report/druckdaten.h"
#include "core/report/layoutfile.h"
#include "core/report/vorlagen.h"
#include "support/png.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <functional>

using namespace wlq;
using namespace wlq::report;

TEST(ReportVorlagen, AreLayoutsOnTheFormPipelines)
{
    // Each case pairs a template name with the print mode whose pipelines its references must
    // match, and with the value DataPipeLinesUsage should leave in MitSubReports.
    struct Case {
        QString name;
        tDruckModus modus;
        bool mitSchuelern;
    };
    for (const Case& c : {Case{kLDVorlage, dmLeistungsdaten, true}, Case{kKLVorlage, dmKlassenLeitung, true}}) {
        const QByteArray text = ReportVorlage(c.name);
        // The final check of this test shows that ReportVorlage gives an empty array for a name it
        // does not know, so this assert stops an unknown name before parsing.
        ASSERT_FALSE(text.isEmpty()) << c.name.toStdString();
        ReportLayout l;
        QString error;
        ASSERT_TRUE(parseLayout(text, &l, &error)) << c.name.toStdString() << ": " << error.toStdString();
        // Every field, condition and sub-report names a pipeline and field of its mode.
        DruckDaten d;
        // Only the pipelines built for this case's mode count, so a template that names another
        // mode's pipeline fails below.
        d.PipeLineSetup(c.modus);
        QStringList refs;
        // The walker is a std::function so the lambda can call itself. It gathers field and
        // printIf references from every band, group headers and footers included, and recurses
        // into each sub-report's section, so nested sub-reports are covered too.
        const std::function<void(const Section&)> collect = [&](const Section& s) {
            QList<const Band*> bands{&s.title, &s.pageHeader, &s.detail, &s.summary, &s.pageFooter};
            for (const Group& g : s.groups)
                bands << &g.header << &g.footer;
            for (const Band* b : bands)
                for (const Element& e : b->elements) {
                    if (!e.field.isEmpty())
                        refs << e.field;
                    if (!e.printIf.isEmpty())
                        refs << e.printIf;
                    if (e.kind == ElementKind::SubReport) {
                        // A sub-report's own pipeline is checked before its section is walked.
                        EXPECT_NE(d.pipelines().find(e.sub->pipeline), nullptr) << e.sub->pipeline.toStdString();
                        collect(*e.sub);
                    }
                }
        };
        collect(l.main);
        // More than ten references guards against a layout that parses but names almost nothing,
        // which the loop below would pass without checking anything.
        EXPECT_GT(refs.size(), 10);
        for (const QString& r : refs) {
            QString pipe, field;
            // Every reference must split into a pipeline name and a field name before either is
            // looked up.
            ASSERT_TRUE(splitFieldRef(r, &pipe, &field));
            const DataPipeline* p = d.pipelines().find(pipe);
            ASSERT_NE(p, nullptr) << c.name.toStdString() << ": " << r.toStdString();
            EXPECT_NE(p->field(field), nullptr) << c.name.toStdString() << ": " << r.toStdString();
        }
        // DataPipeLinesUsage reads the parsed layout and sets MitSubReports, which is compared
        // with the case's flag.
        d.DataPipeLinesUsage(l);
        EXPECT_EQ(d.MitSubReports, c.mitSchuelern);
        EXPECT_EQ(l.main.pipeline, QStringLiteral("Lerngruppen"));
    }
    // A name that is not one of the built-in templates gives no text.
    EXPECT_TRUE(ReportVorlage(QStringLiteral("anders.Vorlage")).isEmpty());
}

TEST(ReportVorlagen, InstalledOnlyWhereMissing)
{
    const QString dir = wlqtest::freshDir(QStringLiteral("report-vorlagen"));
    {
        // A school's own copy of one template is written first, so the install has to leave it in
        // place.
        QFile own(dir + QLatin1Char('/') + kKLVorlage);
        ASSERT_TRUE(own.open(QIODevice::WriteOnly));
        own.write("eigene Vorlage der Schule");
    }
    QString error;
    // The return value lists the templates written, here only the one that was missing; the
    // school's file counts neither as written nor as an error.
    EXPECT_EQ(InstallReportVorlagen(dir + QLatin1Char('/'), &error), QStringList{kLDVorlage});
    EXPECT_EQ(error, QString());
    QFile ld(dir + QLatin1Char('/') + kLDVorlage);
    ASSERT_TRUE(ld.open(QIODevice::ReadOnly));
    EXPECT_EQ(ld.readAll(), ReportVorlage(kLDVorlage));
    QFile kl(dir + QLatin1Char('/') + kKLVorlage);
    ASSERT_TRUE(kl.open(QIODevice::ReadOnly));
    EXPECT_EQ(kl.readAll(), QByteArray("eigene Vorlage der Schule"));
    // Once both files exist a second install writes nothing.
    EXPECT_TRUE(InstallReportVorlagen(dir, &error).isEmpty());

    // A folder that does not exist: nothing written, the teacher learns which file is missing.
    EXPECT_TRUE(InstallReportVorlagen(dir + QStringLiteral("/fehlt/"), &error).isEmpty());
    // The error message names the file it could not write.
    EXPECT_TRUE(error.contains(QStringLiteral("Lerngruppen_Rpt.Vorlage"))) << error.toStdString();
    // The missing folder is not created as a side effect.
    EXPECT_FALSE(QDir(dir + QStringLiteral("/fehlt")).exists());
}
