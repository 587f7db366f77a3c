#pragma once
// The main window on a protected grade file made by wlq-sample (with central-exam rows of
// year 10 and EF, and class overviews), for the central-exam and class-overview tests.
#include "core/config/settings.h"
#include "core/data/datamodule.h"
#include "core/services/dialogs.h"
#include "core/state/wlqdat.h"
#include "ui/main/mainwindow.h"
#include "ui/main/startup.h"
#include "ui/main/wiring.h"

#include "support/png.h"
#include "support/sampledata.h"
#include "support/testdir.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace wlqtest {

// Acts on the next modal window of type T once it is open; `runs` tells whether it came.
template <class T>
struct Modal {
    std::function<void(T&)> fn;
    int runs = 0;
    int tries = 0;
};

template <class T>
void driveModal(const std::shared_ptr<Modal<T>>& d)
{
    QTimer::singleShot(0, [d] {
        auto* w = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!w || !w->isVisible()) {
            if (++d->tries < 400)
                driveModal(d);
            return;
        }
        ++d->runs;
        d->fn(*w);
    });
}

template <class T>
std::shared_ptr<Modal<T>> onModal(std::function<void(T&)> fn)
{
    auto d = std::make_shared<Modal<T>>();
    d->fn = std::move(fn);
    driveModal(d);
    return d;
}

// Presses a window's print button and, in the preview that opens, prints its pages into
// `pdf` and pictures the preview as `png`; returns the pages' text (pdftotext -layout).
inline QString druckvorschau(QAbstractButton* drucken, const QString& pdf, const QString& png)
{
    auto vorschau = onModal<QPrintPreviewDialog>([pdf, png](QPrintPreviewDialog& v) {
        v.resize(700, 900);
        QApplication::processEvents();
        savePng(&v, png);
        v.printer()->setOutputFormat(QPrinter::PdfFormat);
        v.printer()->setOutputFileName(pdf);
        if (auto* seiten = v.findChild<QPrintPreviewWidget*>())
            seiten->print();
        v.close();
    });
    drucken->click();
    EXPECT_EQ(vorschau->runs, 1) << "no print preview";
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    EXPECT_TRUE(p.waitForFinished(30000)) << "pdftotext missing";
    return QString::fromUtf8(p.readAllStandardOutput());
}

inline bool armoured(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) && f.read(27) == "-----BEGIN PGP MESSAGE-----";
}

class ExamsFixture : public ::testing::Test {
protected:
    // Further wlq-sample arguments (e.g. a second class overview).
    virtual QStringList sampleArgs() const { return {}; }
    void SetUp() override
    {
        using namespace wlq;
        WLQDat = TWLQDat();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = freshDir(QStringLiteral("exams/") + QString::fromLatin1(info->test_suite_name()) + QLatin1Char('_')
                       + QString::fromLatin1(info->name()));
        WLQDat.IniPath = dir + QStringLiteral("/leer/");
        bool neu = false;
        ReadEinstellungen(WLQDat, neu);
        QString fehler;
        rzt = makeSampleData(dir, QStringLiteral("Probe#Passphrase-7"), sampleArgs(), &fehler);
        ASSERT_FALSE(rzt.isEmpty()) << qPrintable(fehler);
        WLQDat.TempPath = dir + QStringLiteral("/Temp/");
        WLQDat.NotenCheck = false;
        dm = std::make_unique<TdmWLQ>();
        dmWLQ = dm.get();
        w = std::make_unique<TFWLQ>(false);
        VerbindeProgrammteile(*w);
        w->SetActionsEnabled(true);
        w->notendatei.open(rzt, false);
        ASSERT_TRUE(WLQDat.IsOpenDBRZT);
        ASSERT_TRUE(dm->IsOpen());
    }
    void TearDown() override
    {
        using namespace wlq;
        w.reset();
        if (dm && dm->IsOpen())
            dm->CloseDBRZT(false);
        dmWLQ = nullptr;
        dm.reset();
        startupErweiterungen() = StartupErweiterungen{};
        WLQDat = TWLQDat();
    }

    QString dir, rzt;
    std::unique_ptr<wlq::TdmWLQ> dm;
    std::unique_ptr<wlq::TFWLQ> w;
    wlq::ScriptedDialogResponder dialogs;
};

} // namespace wlqtest
