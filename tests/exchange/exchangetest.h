/*
 * ExchangeUmgebung writes the global WLQDat and the LogSink connections when it is built, and
 * undoes both when it goes: each test or loop pass that builds one starts from a blank state with
 * its own folders. The helpers below make reproducible random data and read and write files;
 * reading gives a marker instead of an empty array for a missing file. The PrintTo overloads let
 * gtest print QString and QStringList values in failure messages.
 */
#pragma once
// What the exchange tests share: a fresh program state with the action log, temp and
// protocol folders in the test's folder, the scripted dialog service, and the lines the
// connection object sends to the log window.
#include "core/services/dialogs.h"
#include "core/log/logsink.h"
#include "core/state/wlqdat.h"
#include "shared/clock.h"
#include "shared/textcodec.h"
#include "support/png.h"

#include <QDir>
#include <QFile>
#include <QMetaObject>
#include <QStringList>
#include <gtest/gtest.h>

#include <memory>

namespace wlqtest {

class ExchangeUmgebung {
public:
    ExchangeUmgebung()
    {
        // Reset first, so fields set by an earlier test do not leak into this one.
        wlq::WLQDat = wlq::TWLQDat{};
        dir = freshDir(QStringLiteral("x"));
        wlq::WLQDat.LProtFN = dir + QStringLiteral("/LProt.Dat");
        wlq::WLQDat.TempPath = dir + QStringLiteral("/temp/");
        wlq::WLQDat.ProtPath = dir + QStringLiteral("/prot/");
        wlq::WLQDat.Lehrer.Kuerzel = QStringLiteral("MÜL");
        wlq::WLQDat.LAPara.SchulJahr = 2025;
        wlq::WLQDat.LAPara.Abschnitt = 1;
        // The temp, protocol and lokal folders are created under the fresh folder; lokal() builds
        // paths inside the last of these.
        QDir().mkpath(wlq::WLQDat.TempPath);
        QDir().mkpath(wlq::WLQDat.ProtPath);
        QDir().mkpath(dir + QStringLiteral("/lokal"));
        auto& sink = wlq::LogSink::instance();
        // The error flag picks the list; alleAktionen keeps every line in arrival order whatever
        // the flag.
        verbindungen << QObject::connect(&sink, &wlq::LogSink::action, [this](const QString& text, bool error) {
            (error ? fehlerAktionen : aktionen) << text;
            alleAktionen << text;
        });
        verbindungen << QObject::connect(&sink, &wlq::LogSink::serverMessage,
                                         [this](const QString& text) { serverZeilen << text; });
    }
    ~ExchangeUmgebung()
    {
        // The lambdas capture this, so they are disconnected before the object goes and are never
        // called on a destroyed environment.
        for (const auto& c : verbindungen)
            QObject::disconnect(c);
        wlq::WLQDat = wlq::TWLQDat{};
        wlq::Clock::reset();
    }
    // Copying is deleted because the connections refer to this object's own lists.
    ExchangeUmgebung(const ExchangeUmgebung&) = delete;
    ExchangeUmgebung& operator=(const ExchangeUmgebung&) = delete;

    QString lokal(const QString& name) const { return dir + QStringLiteral("/lokal/") + name; }

    // The action log as text (it is written in Windows-1252).
    QString aktionsLog() const
    {
        QFile f(wlq::WLQDat.LProtFN);
        // A missing log gives an empty text.
        return f.open(QIODevice::ReadOnly) ? wlq::decodeWindows1252(f.readAll()) : QString();
    }

    // Clears what has been collected between steps of a test; the action log file on disk stays as
    // it is.
    void vergiss()
    {
        aktionen.clear();
        fehlerAktionen.clear();
        alleAktionen.clear();
        serverZeilen.clear();
        dialogs.clearShown();
    }

    QString dir;
    wlq::ScriptedDialogResponder dialogs;
    QStringList aktionen, fehlerAktionen, alleAktionen, serverZeilen;
    QList<QMetaObject::Connection> verbindungen;
};

inline QByteArray zufallsDaten(int size, quint32 seed)
{
    QByteArray data(size, Qt::Uninitialized);
    // Xorshift over 32 bits, keeping the top byte of each step, so the same seed always gives the
    // same bytes. With seed 0 the state starts at 1, not at 0, where xorshift would stay.
    quint32 x = seed * 2654435761u + 1;
    for (int i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        data[i] = char(x >> 24);
    }
    return data;
}

// Unlike a helper that makes parent folders, this one needs the parent to exist already.
inline void schreibeDatei(const QString& file, const QByteArray& data)
{
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(data), data.size());
}

inline QByteArray leseDatei(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<fehlt>");
}

} // namespace wlqtest

// Readable failure messages for texts.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}
// Joins the items with " | " so items that contain spaces stay easy to tell apart.
inline void PrintTo(const QStringList& l, std::ostream* os)
{
    *os << '[' << l.join(QStringLiteral(" | ")).toStdString() << ']';
}
