#pragma once
// Sample data folder of a teacher: the folder tree the program expects, grade files with
// every table the program reads, class-overview files, the teacher's key pair and the
// school key, the connection and learning-section files, and the list files.
#include <QString>
#include <QStringList>

namespace sample {

struct Options {
    QString out;                               // data folder (SV = NV)
    QString teacher = QStringLiteral("MUE");   // teacher id
    QString passphrase = QStringLiteral("Zensur-Probe-2025");
    QString dbPassword;                        // empty: the program's current database password
    int rows = 0;                              // grade rows; 0: the normal small school
    int jahr = 2025;
    int abschnitt = 1;
    bool plain = false;                        // leave grade and overview files unencrypted
    bool server = false;                       // connection file with a grade server
    bool keys = true;                          // make key pairs (slow-ish: RSA)
    unsigned seed = 20250801;
    int pieceRows = 20000;                     // rows of a large table handed to the engine at a time
    QStringList ohneTabellen;                  // tables left out of the grade file (any case)
    QStringList ohneSpalten;                   // "Table.Column" left out of the grade file
    QStringList klassenUebersichten;           // further classes with an overview file (beside 7a)
};

// Writes everything; returns '' or a German error text.
QString generate(const Options& options);

// Only one grade database (plain) at `file`; returns '' or an error text.
QString writeGradeDatabase(const Options& options, const QString& file);

} // namespace sample
